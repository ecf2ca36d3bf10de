#pragma once

#include <QString>

#include <span>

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

// Every language-dependent text of the main window.
std::span<const CatalogueEntry> Catalogue();

// The entry's text for language 0 (English) or 1 (German).
QString CatalogueText(const CatalogueEntry& entry, int language);

} // namespace klt::i18n
