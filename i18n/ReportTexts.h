#pragma once

#include "i18n/Text.h"

#include <array>

// The texts of the printed parameter report and of its PDF export.
namespace klt::i18n::report {

// The report's title, handed to the preview and to the print job.
inline constexpr Text kTitle{"Report", "Bericht"};

// The letterhead's line under the product name, as the picture writes it in German, and the
// words it shows instead in the report's language.
inline constexpr char kLetterheadDrawn[] = "Magnetostriktiver Wegaufnehmer · Analogausgang";
inline constexpr Text kLetterheadLine{"Magnetostrictive Position Sensor · Analog Output",
                                      "Magnetostriktiver Wegaufnehmer · Analogausgang"};

// The captions of the report's labels that follow the language, by label name.
struct LabelCaption {
    const char* label;
    Text text;
};
inline constexpr std::array kCaptions{
    LabelCaption{"InformationTitle", {"Sensor Information:", "Sensorinformation:"}},
    LabelCaption{"FactoryNumberLabel", {"Factory Number:", "Fertigungsnummer:"}},
    LabelCaption{"FirmwareVersionLabel", {"Firmware Version:", "Firmware-Version:"}},
    LabelCaption{"LengthLabel", {"Length:", "Länge:"}},
    LabelCaption{"CycleTimeLabel", {"Cycle Time:", "Zykluszeit:"}},
    LabelCaption{"Output1Label", {"Output 1:", "Ausgang 1:"}},
    LabelCaption{"Output2Label", {"Output 2:", "Ausgang 2:"}},
    LabelCaption{"Output1Header", {"Output 1:", "Ausgang 1:"}},
    LabelCaption{"Output2Header", {"Output 2:", "Ausgang 2:"}},
    LabelCaption{"FunctionOutput1Label", {"Function:", "Funktion:"}},
    LabelCaption{"FunctionOutput2Label", {"Function:", "Funktion:"}},
    LabelCaption{"ErrorOutputLabel1", {"Error Output:", "Fehlerausgabe:"}},
    LabelCaption{"ErrorOutputLabel2", {"Error Output:", "Fehlerausgabe:"}},
    LabelCaption{"Calibration", {"Calibration Data:", "Kalibrationsdaten:"}},
    LabelCaption{"UltrasonicSpeedLabel", {"Ultrasonic Speed:", "Ultraschallgesch.:"}},
    LabelCaption{"ChargepumpStagesLabel", {"Chargepump Stages:", "Chargepump Stufen:"}},
    LabelCaption{"OffsetLabel", {"Offset: ", "Offset: "}},
    LabelCaption{"PrintedLabel", {"Printed:", "Gedruckt:"}},
    LabelCaption{"OperatorLabel", {"Operator:", "Bediener:"}},
    LabelCaption{"CommentLabel", {"Comment:", "Kommentar:"}},
};

// The comment of the file the values came from, and its name. %1: the comment, %2: the file.
inline constexpr Text kFileComment{"%1 (from %2)", "%1 (aus %2)"};
// Values that came from no file: the sensor's own, or typed on the pages.
inline constexpr Text kNoFileComment{"(values read from the sensor)", "(aus dem Sensor gelesene Werte)"};

// The charge-pump settings by the item selected on the Extended page. The English name of
// the third item is the product's own wording.
inline constexpr std::array kStageNames{
    Text{"one Stage", "eine Stufe"},
    Text{"three Stages", "drei Stufen"},
    Text{"six Stage", "sechs Stufen"},
};

// An output field that holds no whole number stops the report. The English message is the one
// the runtime gives for a failed number conversion; %1 is the text.
inline constexpr Text kNotAnInteger{"'%1' is not a valid integer value.",
                                    "'%1' ist keine gültige ganze Zahl."};

// Export to PDF.
inline constexpr Text kExportTitle{"Export PDF", "PDF exportieren"};
inline constexpr Text kExportFilter{"PDF document (*.pdf)", "PDF-Dokument (*.pdf)"};
inline constexpr Text kExportFailed{"The file %1 could not be written.",
                                    "Die Datei %1 konnte nicht geschrieben werden."};
inline constexpr Text kExportFailedTitle{"Error", "Fehler"};
// The status line's word after the action went through; %1 the file.
inline constexpr Text kExportedConfirmation{"Exported to %1", "Exportiert: %1"};
inline constexpr Text kPrintedConfirmation{"Sent to the printer", "An den Drucker gesendet"};

} // namespace klt::i18n::report
