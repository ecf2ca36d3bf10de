#pragma once

#include "app/AppServices.h"
#include "link/SerialPorts.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TComPortSelectForm;
}

// The choice of the port the programmer box hangs on, or "Demo" for working without one.
// The list is built when the dialog is created, and again on Rescan, from the ports that open
// right now: a port another program holds is left out, because choosing it could only fail.
class TComPortSelectForm : public QDialog {
    Q_OBJECT

public:
    explicit TComPortSelectForm(const klt::AppServices& services, QWidget* parent = nullptr);
    ~TComPortSelectForm() override;

    // 0 English, 1 German; any other value keeps the English texts.
    void SetTexts(std::uint8_t languageIndex);

    // 255 until an entry is chosen, 0 for "Demo", otherwise the number the link opens.
    // Connect is enabled only while an entry is chosen.
    std::uint8_t ChosenPort() const { return chosenPort_; }

    static constexpr std::uint8_t kNoPort = 255;

    // The port the program already uses (number, and device path where ports go by path): it
    // cannot open a second time, so without this it would be missing from the list. It is
    // listed and selected.
    void SetCurrentPort(std::uint8_t number, const std::string& device);

public slots:
    void ComListeClick();
    void DoubleCLick();
    void ConnectClick();
    void QuitClick();
    void RescanClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    void AddEntry(const klt::PortChoice& choice, int row);
    // Selects the entry of this text, if listed, as a click on it would.
    void SelectEntry(const QString& text);
    // The port of the selected entry; none when no entry is selected or it names no port.
    std::optional<std::uint8_t> SelectedPort() const;

    std::unique_ptr<Ui::TComPortSelectForm> ui;
    klt::AppServices services_;
    std::optional<klt::PortChoice> current_;
    std::uint8_t chosenPort_ = kNoPort;
    bool entryChosen_ = false;
};

namespace klt {

// The devices worth probing on a platform that names ports by path: the platform's scan (or
// the services' own list), then the paths in the settings value "SerialDevices", without
// repeats. "SerialDevices" is read as settings::SerialDevices reads it for the command-line
// tool's port list too.
QStringList PortCandidates(const AppServices& services);

} // namespace klt
