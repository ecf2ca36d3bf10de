#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Names (the fields of a download the user left out) in one line of a record's message: in
// their order, "; " between them; a name's own line breaks and separators become blanks and
// commas, so that the line splits back into the same names.
std::string NamesInOneLine(const std::vector<std::string>& names);

} // namespace klt::history
