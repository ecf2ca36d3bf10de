#pragma once

#include <span>

// The fixed layout of the one-page parameter report, in millimetres: an A4 page with 10 mm
// margins and three bands of 190 mm width stacked in the printable area. Positions inside a
// band count from the band's top-left corner.
namespace klt::report {

inline constexpr double kPageWidthMm = 210.0;
inline constexpr double kPageHeightMm = 297.0;
inline constexpr double kMarginMm = 10.0;
inline constexpr double kBandWidthMm = 190.0;

enum class Band { Title, Detail, PageFooter };

inline constexpr double kTitleHeightMm = 57.9;
inline constexpr double kDetailHeightMm = 150.8;
inline constexpr double kFooterHeightMm = 61.4;

// Top of a band below the top margin. The title and detail bands follow each other; the page
// footer sits on the bottom margin.
constexpr double BandTopMm(Band band) {
    switch (band) {
    case Band::Title:
        return 0.0;
    case Band::Detail:
        return kTitleHeightMm;
    case Band::PageFooter:
        return kPageHeightMm - 2 * kMarginMm - kFooterHeightMm;
    }
    return 0.0;
}
constexpr double BandHeightMm(Band band) {
    switch (band) {
    case Band::Title:
        return kTitleHeightMm;
    case Band::Detail:
        return kDetailHeightMm;
    case Band::PageFooter:
        return kFooterHeightMm;
    }
    return 0.0;
}

// The three looks of the labels, all in the report's sans-serif face.
enum class FontForm {
    Body,    // regular, character cell 18 pixels at 96 pixels per inch
    Heading, // bold and underlined, character cell 20 pixels
    Percent, // 10 point, bold and underlined
};

struct LabelPlace {
    const char* name;
    double leftMm;
    double topMm;
    FontForm form;
    // The caption the label has before any report fills it; the fixed labels keep it.
    const char* designed;
};

struct PicturePlace {
    const char* name;
    const char* resource;
    Band band;
    double leftMm;
    double topMm;
    double widthMm;
    double heightMm;
};

// Every label lies in the detail band, left-aligned at its position and as wide as its text.
std::span<const LabelPlace> Labels();
std::span<const PicturePlace> Pictures();

} // namespace klt::report
