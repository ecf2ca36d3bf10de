#pragma once

class TMainForm;

namespace klt {

// The start-up sequence that the main window's construction runs once its controls stand:
// splash, settings, first-run language choice, factory gate, port choice, creation of the
// link and opening of the port, texts of the chosen language. Quit in the port dialog asks
// the form to terminate.
void RunStartup(TMainForm& form);

} // namespace klt
