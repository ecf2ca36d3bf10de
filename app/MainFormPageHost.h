#pragma once

#include "app/MainForm.h"
#include "pages/PageHost.h"

#include <functional>

// The narrow face the main window shows its pages.
class TMainFormPageHost final : public klt::PageHost {
public:
    // What one page asks of another passes through the host without the host knowing the
    // pages: the window wires these where it builds the pages.
    struct PageMessages {
        std::function<QString(int number)> functionDescription;
        std::function<FunctionShown(int number)> shownFunction;
        std::function<void(int channel)> rerunOutputEdits;
    };

    explicit TMainFormPageHost(TMainForm& form) : form_(form) {}
    void SetPageMessages(PageMessages messages) { messages_ = std::move(messages); }

    bool UpdatingControls() const override { return form_.UpdatingControls; }
    std::uint8_t Language() const override { return form_.LanguageIndex; }
    bool SensorConnected() const override { return form_.SensorConnected; }
    klt::LinkOwner& Link() override { return form_.Link(); }
    void WriteOutcome(bool accepted) override { form_.WriteOutcome(accepted, accepted); }
    void EditOutcome(bool allAccepted, bool anyAccepted) override {
        form_.WriteOutcome(allAccepted, anyAccepted);
    }
    void SetMissedPolls(std::uint32_t count) override { form_.MissedPolls = count; }
    void PausePolling() override;
    void ResumePolling() override;
    void ShowParameters() override { form_.ShowParameters(); }
    void ShowOutputType(int channel, int typeIndex) override { form_.ShowOutputType(channel, typeIndex); }
    void RerunOutputEdits(int channel) override;
    QString FunctionDescription(int number) const override;
    void RememberFactoryNumber(std::int32_t factoryNumber) override {
        form_.Connection().SensorRenumbered(factoryNumber);
    }
    FunctionShown ShownFunction(int number) const override;
    void ReadFactorySettings() override { form_.ReadFactorySettingsButtonClick(); }
    void WriteFactorySettings() override { form_.WriteFactorySettingsClick(); }

private:
    TMainForm& form_;
    PageMessages messages_;
};
