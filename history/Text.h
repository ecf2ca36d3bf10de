#pragma once

#include <string>
#include <string_view>

// The texts of a record as they are kept: readable in every viewer and storable in every
// database the history uses, whatever bytes the user's file names and comments hold.
namespace klt::history {

// The last part of a path, its bytes unchanged. On Windows '/' and '\' both separate; elsewhere
// only '/' does, since a file name there may hold a backslash.
std::string FileNameOf(const std::string& path);

// The text as UTF-8 a text column can hold: valid UTF-8 stays as it is; every byte that is no
// part of valid UTF-8 is written as \xNN, and NUL (which a PostgreSQL text cannot hold) as
// \x00, so that what was odd about the text stays visible instead of becoming U+FFFD.
std::string StorableText(std::string_view raw);

} // namespace klt::history
