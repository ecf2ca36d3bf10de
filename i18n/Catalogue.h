#pragma once

#include <QString>

#include <span>
#include <string_view>

namespace klt::i18n {

enum class TextKind {
    Caption,   // menu item, menu, tab, group, button or label
    EditLabel, // the label that belongs to a labelled edit ("<control>EditLabel")
    Hint,      // tool tip and status-line text
    Items,     // the whole item list of a radio group, one item per line
    Width,     // width in pixels, written as a decimal number
};

// One text of the main window in both languages. The texts are UTF-8.
struct CatalogueEntry {
    const char* control;
    TextKind kind;
    const char* english;
    const char* german;
};

// Every language-dependent text of the main window. Rows of the two channels' twin controls
// are written once with the channel's digit left open and come out here once per channel.
std::span<const CatalogueEntry> Catalogue();

// The entry's text for language 0 (English) or 1 (German).
QString CatalogueText(const CatalogueEntry& entry, int language);

// The caption a parameter page's tab carries before any language is applied, by the page's
// object name ("" for a page without one). It stays for a language other than 0 and 1.
const char* DesignedTabCaption(std::string_view page);

} // namespace klt::i18n
