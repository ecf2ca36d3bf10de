#pragma once

#include <QString>
#include <QVariant>

class QSettings;
class TMainForm;

namespace klt {

// The factory pages let staff change what a customer must never touch by accident (factory
// number, length, DAC calibration). They open only when the settings value "FactoryKey" holds
// the factory access code. This is a guard against slips, not a security boundary: anyone who
// can edit the settings file can open it.

// True when the stored value is exactly the access code (same case, no extra blanks).
bool FactoryKeyOpensGate(const QVariant& storedValue);

// Reads "FactoryKey" from the open settings key and shows or hides the factory pages.
void ApplyFactoryGate(TMainForm& form, const QSettings& settings);

} // namespace klt
