#include "app/ReportLayout.h"

#include <array>

namespace klt::report {

namespace {

// The four columns: labels and values of the left half, labels and values of the right half.
constexpr double kLeftLabel = 10.6;
constexpr double kLeftValue = 50.8;
constexpr double kRightLabel = 99.5;
constexpr double kRightValue = 139.7;

using F = FontForm;

constexpr std::array kLabels{
    // Sensor information (left) and calibration data (right).
    LabelPlace{"InformationTitle", kLeftLabel, 14.8, F::Heading, "Sensor Information:"},
    LabelPlace{"Calibration", kRightLabel, 14.8, F::Heading, "Calibration Data:"},
    LabelPlace{"FactoryNumberLabel", kLeftLabel, 25.4, F::Body, "Factory Number:"},
    LabelPlace{"FactoryNumber", kLeftValue, 25.4, F::Body, ""},
    LabelPlace{"UltrasonicSpeedLabel", kRightLabel, 25.4, F::Body, "Ultrasonic Speed:"},
    LabelPlace{"UltrasonicSpeed", kRightValue, 25.4, F::Body, ""},
    LabelPlace{"ChargepumpStagesLabel", kRightLabel, 31.8, F::Body, "Chargepump Stages:"},
    LabelPlace{"ChargepumpStages", kRightValue, 31.8, F::Body, ""},
    LabelPlace{"FirmwareVersionLabel", kLeftLabel, 33.9, F::Body, "Firmware Version:"},
    LabelPlace{"FirmwareVersion", kLeftValue, 33.9, F::Body, ""},
    LabelPlace{"OffsetLabel", kRightLabel, 38.1, F::Body, "Offset: "},
    LabelPlace{"Offset", kRightValue, 38.1, F::Body, ""},
    LabelPlace{"LengthLabel", kLeftLabel, 42.3, F::Body, "Length:"},
    LabelPlace{"Length", kLeftValue, 42.3, F::Body, ""},
    LabelPlace{"QRLabel5", kRightLabel, 44.5, F::Body, "DAC 1 Min:"},
    LabelPlace{"DAC1Min", kRightValue, 44.5, F::Body, ""},
    LabelPlace{"CycleTimeLabel", kLeftLabel, 50.8, F::Body, "Cycle Time:"},
    LabelPlace{"CycleTime", kLeftValue, 50.8, F::Body, ""},
    LabelPlace{"QRLabel6", kRightLabel, 50.8, F::Body, "DAC 1 Max:"},
    LabelPlace{"DAC1Max", kRightValue, 50.8, F::Body, ""},
    LabelPlace{"QRLabel7", kRightLabel, 57.1, F::Body, "DAC 2 Min:"},
    LabelPlace{"DAC2Min", kRightValue, 57.1, F::Body, ""},
    LabelPlace{"Output1Label", kLeftLabel, 59.3, F::Body, "Output 1:"},
    LabelPlace{"Output1Type", kLeftValue, 59.3, F::Body, ""},
    LabelPlace{"QRLabel8", kRightLabel, 63.5, F::Body, "DAC 2 Max:"},
    LabelPlace{"DAC2Max", kRightValue, 63.5, F::Body, ""},
    LabelPlace{"Output2Label", kLeftLabel, 67.7, F::Body, "Output 2:"},
    LabelPlace{"Output2Type", kLeftValue, 67.7, F::Body, ""},
    LabelPlace{"QRLabel9", kRightLabel, 69.8, F::Body, "VWindow:"},
    LabelPlace{"VWindow", kRightValue, 69.8, F::Body, ""},

    // When and by whom the report was made, and the comment of the file the values came from.
    LabelPlace{"PrintedLabel", kLeftLabel, 78.2, F::Body, "Printed:"},
    LabelPlace{"Printed", kLeftValue, 78.2, F::Body, ""},
    LabelPlace{"OperatorLabel", kRightLabel, 78.2, F::Body, "Operator:"},
    LabelPlace{"Operator", kRightValue, 78.2, F::Body, ""},
    LabelPlace{"CommentLabel", kLeftLabel, 84.6, F::Body, "Comment:"},
    LabelPlace{"Comment", kLeftValue, 84.6, F::Body, ""},
    // The two outputs side by side, each with its characteristic: under "0%" the start point
    // of the function that feeds it and the output value there, under "100%" the end point.
    LabelPlace{"Output1Header", kLeftLabel, 93.1, F::Heading, "Output 1:"},
    LabelPlace{"Output2Header", kRightLabel, 93.1, F::Heading, "Output 2:"},
    LabelPlace{"FunctionOutput1Label", kLeftLabel, 103.7, F::Body, "Function:"},
    LabelPlace{"FunctionOutput1", kLeftValue, 103.7, F::Body, ""},
    LabelPlace{"FunctionOutput2Label", kRightLabel, 103.7, F::Body, "Function:"},
    LabelPlace{"FunctionOutput2", kRightValue, 103.7, F::Body, ""},
    LabelPlace{"ErrorOutputLabel1", kLeftLabel, 112.2, F::Body, "Error Output:"},
    LabelPlace{"ErrorOutput1", kLeftValue, 112.2, F::Body, ""},
    LabelPlace{"ErrorOutputLabel2", kRightLabel, 112.2, F::Body, "Error Output:"},
    LabelPlace{"ErrorOutput2", kRightValue, 112.2, F::Body, ""},
    LabelPlace{"QRLabel1", kLeftLabel, 122.8, F::Percent, "0%"},
    LabelPlace{"QRLabel2", kLeftValue, 122.8, F::Percent, "100%"},
    LabelPlace{"QRLabel4", kRightLabel, 122.8, F::Percent, "0%"},
    LabelPlace{"QRLabel3", kRightValue, 122.8, F::Percent, "100%"},
    LabelPlace{"Out1Setp1", kLeftLabel, 131.2, F::Body, ""},
    LabelPlace{"Out1Setp2", kLeftValue, 131.2, F::Body, ""},
    LabelPlace{"Out2Setp1", kRightLabel, 131.2, F::Body, ""},
    LabelPlace{"Out2Setp2", kRightValue, 131.2, F::Body, ""},
    LabelPlace{"Out1Min", kLeftLabel, 139.7, F::Body, ""},
    LabelPlace{"Out1Max", kLeftValue, 139.7, F::Body, ""},
    LabelPlace{"Out2Min", kRightLabel, 139.7, F::Body, ""},
    LabelPlace{"Out2Max", kRightValue, 139.7, F::Body, ""},
};

// Both pictures are 725 x 235 artwork stretched to 191.8 x 62.2 mm. The letterhead reaches a
// little above and left of its band; the sensor drawing hangs below its band's end. Each is
// clipped to its band, and the artwork keeps its content inside that part.
constexpr std::array kPictures{
    PicturePlace{"QRImage1", ":/artwork/letterhead.svg", Band::Title, -2.1, -4.5, 191.8, 62.2},
    PicturePlace{"QRImage2", ":/artwork/sensor.svg", Band::PageFooter, 0.0, 12.7, 191.8, 62.2},
};

} // namespace

std::span<const LabelPlace> Labels() {
    return kLabels;
}

std::span<const PicturePlace> Pictures() {
    return kPictures;
}

} // namespace klt::report
