/*
 * Pages reach the main window only through this host. Questions about shared state (whether the
 * program is filling controls itself, the language, whether a sensor is connected) are read from
 * the form's public fields on each call. Every request that acts (edits of the image, special
 * writes, work on the connection, the missed-poll count, pausing polls, the remembered factory
 * number) is forwarded unchanged to a TPageRequests built from the connection thread and the poll
 * timer. The form is held by reference and must outlive this host.
 */
#pragma once

#include "app/MainForm.h"
#include "app/PageRequests.h"
#include "pages/PageHost.h"

// The narrow face the main window shows its pages.
class TMainFormPageHost final : public klt::PageHost {
public:
    TMainFormPageHost(TMainForm& form, klt::ConnectionThread& connection, QTimer& pollTimer)
        : form_(form), requests_(connection, pollTimer) {}

    // Read at each call, never cached, so a page sees the flag the form sets while it fills
    // controls.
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
    void PausePolling() override { requests_.PausePolling(); }
    void ResumePolling() override { requests_.ResumePolling(); }
    void RememberFactoryNumber(std::int32_t factoryNumber) override {
        requests_.RememberFactoryNumber(factoryNumber);
    }

private:
    TMainForm& form_;
    TPageRequests requests_;
};
