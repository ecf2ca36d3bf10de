#pragma once

#include "app/MainForm.h"
#include "app/PageRequests.h"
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

    TMainFormPageHost(TMainForm& form, klt::ConnectionThread& connection)
        : form_(form), requests_(connection) {}
    void SetPageMessages(PageMessages messages) { messages_ = std::move(messages); }

    bool UpdatingControls() const override { return form_.UpdatingControls; }
    std::uint8_t Language() const override { return form_.LanguageIndex; }
    bool SensorConnected() const override { return form_.SensorConnected; }
    klt::ParameterImageCells* EditedImage() override { return requests_.EditedImage(); }
    void Edit(std::string what, klt::Connection::ImageChange change, std::vector<int> registers,
              std::function<void()> then) override {
        requests_.Edit(std::move(what), std::move(change), std::move(registers), std::move(then));
    }
    void WriteSpecial(std::string what, std::uint8_t address, std::int32_t value) override {
        requests_.WriteSpecial(std::move(what), address, value);
    }
    void Run(std::string what, std::function<void(klt::Connection&)> work) override {
        requests_.Run(std::move(what), std::move(work));
    }
    void SetMissedPolls(std::uint32_t count) override { requests_.SetMissedPolls(count); }
    void PausePolling() override;
    void ResumePolling() override;
    void ShowParameters() override { form_.ShowParameters(); }
    void ShowOutputType(int channel, int typeIndex) override { form_.ShowOutputType(channel, typeIndex); }
    void RerunOutputEdits(int channel) override;
    QString FunctionDescription(int number) const override;
    void RememberFactoryNumber(std::int32_t factoryNumber) override {
        requests_.RememberFactoryNumber(factoryNumber);
    }
    FunctionShown ShownFunction(int number) const override;
    void ReadFactorySettings() override { form_.ReadFactorySettingsButtonClick(); }
    void WriteFactorySettings() override { form_.WriteFactorySettingsClick(); }

private:
    TMainForm& form_;
    TPageRequests requests_;
    PageMessages messages_;
};
