#pragma once

#include "app/MainForm.h"
#include "support/Sandbox.h"

#include <memory>

namespace klt::test {

// The real main window in a sandbox: settings in a temporary ini file that already holds
// "Language" (so no first-run question), a scripted port on a virtual clock, no splash, and
// the port dialog answered with "Demo" or with the fake device. Message boxes and dialogs
// that the test does not answer itself are answered with their default result.
class MainFormRig : public Sandbox {
public:
    enum class Port { Demo, Fake };

    explicit MainFormRig(int language = 0, Port port = Port::Demo);
    ~MainFormRig();
    MainFormRig(const MainFormRig&) = delete;
    MainFormRig& operator=(const MainFormRig&) = delete;

    TMainForm& form() { return *form_; }
    // Destroys the window (the program's exit), leaving the port and clock for inspection.
    void closeForm() { form_.reset(); }

private:
    std::unique_ptr<TMainForm> form_;
};

} // namespace klt::test
