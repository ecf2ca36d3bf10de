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
    LabelSpec{"InformationTitle", kLeftLabel, 14.8, F::Heading, "Sensor Information:"},
    LabelSpec{"Calibration", kRightLabel, 14.8, F::Heading, "Calibration Data:"},
    LabelSpec{"FactoryNumberLabel", kLeftLabel, 25.4, F::Body, "Factory Number:"},
    LabelSpec{"FactoryNumber", kLeftValue, 25.4, F::Body, ""},
    LabelSpec{"UltrasonicSpeedLabel", kRightLabel, 25.4, F::Body, "Ultrasonic Speed:"},
    LabelSpec{"UltrasonicSpeed", kRightValue, 25.4, F::Body, ""},
    LabelSpec{"ChargepumpStagesLabel", kRightLabel, 31.8, F::Body, "Chargepump Stages:"},
    LabelSpec{"ChargepumpStages", kRightValue, 31.8, F::Body, ""},
    LabelSpec{"FirmwareVersionLabel", kLeftLabel, 33.9, F::Body, "Firmware Version:"},
    LabelSpec{"FirmwareVersion", kLeftValue, 33.9, F::Body, ""},
    LabelSpec{"OffsetLabel", kRightLabel, 38.1, F::Body, "Offset: "},
    LabelSpec{"Offset", kRightValue, 38.1, F::Body, ""},
    LabelSpec{"LengthLabel", kLeftLabel, 42.3, F::Body, "Length:"},
    LabelSpec{"Length", kLeftValue, 42.3, F::Body, ""},
    LabelSpec{"QRLabel5", kRightLabel, 44.5, F::Body, "DAC 1 Min:"},
    LabelSpec{"DAC1Min", kRightValue, 44.5, F::Body, ""},
    LabelSpec{"CycleTimeLabel", kLeftLabel, 50.8, F::Body, "Cycle Time:"},
    LabelSpec{"CycleTime", kLeftValue, 50.8, F::Body, ""},
    LabelSpec{"QRLabel6", kRightLabel, 50.8, F::Body, "DAC 1 Max:"},
    LabelSpec{"DAC1Max", kRightValue, 50.8, F::Body, ""},
    LabelSpec{"QRLabel7", kRightLabel, 57.1, F::Body, "DAC 2 Min:"},
    LabelSpec{"DAC2Min", kRightValue, 57.1, F::Body, ""},
    LabelSpec{"Output1Label", kLeftLabel, 59.3, F::Body, "Output 1:"},
    LabelSpec{"Output1Type", kLeftValue, 59.3, F::Body, ""},
    LabelSpec{"QRLabel8", kRightLabel, 63.5, F::Body, "DAC 2 Max:"},
    LabelSpec{"DAC2Max", kRightValue, 63.5, F::Body, ""},
    LabelSpec{"Output2Label", kLeftLabel, 67.7, F::Body, "Output 2:"},
    LabelSpec{"Output2Type", kLeftValue, 67.7, F::Body, ""},
    LabelSpec{"QRLabel9", kRightLabel, 69.8, F::Body, "VWindow:"},
    LabelSpec{"VWindow", kRightValue, 69.8, F::Body, ""},

    // The two outputs side by side, each with its characteristic: under "0%" the start point
    // of the function that feeds it and the output value there, under "100%" the end point.
    LabelSpec{"Output1Header", kLeftLabel, 93.1, F::Heading, "Output 1:"},
    LabelSpec{"Output2Header", kRightLabel, 93.1, F::Heading, "Output 2:"},
    LabelSpec{"FunctionOutput1Label", kLeftLabel, 103.7, F::Body, "Function:"},
    LabelSpec{"FunctionOutput1", kLeftValue, 103.7, F::Body, ""},
    LabelSpec{"FunctionOutput2Label", kRightLabel, 103.7, F::Body, "Function:"},
    LabelSpec{"FunctionOutput2", kRightValue, 103.7, F::Body, ""},
    LabelSpec{"ErrorOutputLabel1", kLeftLabel, 112.2, F::Body, "Error Output:"},
    LabelSpec{"ErrorOutput1", kLeftValue, 112.2, F::Body, ""},
    LabelSpec{"ErrorOutputLabel2", kRightLabel, 112.2, F::Body, "Error Output:"},
    LabelSpec{"ErrorOutput2", kRightValue, 112.2, F::Body, ""},
    LabelSpec{"QRLabel1", kLeftLabel, 122.8, F::Percent, "0%"},
    LabelSpec{"QRLabel2", kLeftValue, 122.8, F::Percent, "100%"},
    LabelSpec{"QRLabel4", kRightLabel, 122.8, F::Percent, "0%"},
    LabelSpec{"QRLabel3", kRightValue, 122.8, F::Percent, "100%"},
    LabelSpec{"Out1Setp1", kLeftLabel, 131.2, F::Body, ""},
    LabelSpec{"Out1Setp2", kLeftValue, 131.2, F::Body, ""},
    LabelSpec{"Out2Setp1", kRightLabel, 131.2, F::Body, ""},
    LabelSpec{"Out2Setp2", kRightValue, 131.2, F::Body, ""},
    LabelSpec{"Out1Min", kLeftLabel, 139.7, F::Body, ""},
    LabelSpec{"Out1Max", kLeftValue, 139.7, F::Body, ""},
    LabelSpec{"Out2Min", kRightLabel, 139.7, F::Body, ""},
    LabelSpec{"Out2Max", kRightValue, 139.7, F::Body, ""},
};

// Both pictures are 725 x 235 artwork stretched to 191.8 x 62.2 mm. The letterhead reaches a
// little above and left of its band; the sensor drawing hangs below its band's end. Each is
// clipped to its band, and the artwork keeps its content inside that part.
constexpr std::array kPictures{
    PictureSpec{"QRImage1", ":/artwork/letterhead.svg", Band::Title, -2.1, -4.5, 191.8, 62.2},
    PictureSpec{"QRImage2", ":/artwork/sensor.svg", Band::PageFooter, 0.0, 12.7, 191.8, 62.2},
};

} // namespace

std::span<const LabelSpec> Labels() {
    return kLabels;
}

std::span<const PictureSpec> Pictures() {
    return kPictures;
}

} // namespace klt::report
