#pragma once

#include "app/AppServices.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace Ui {
class TComPortSelectForm;
}

// The choice of the port the programmer box hangs on, or "Demo" for working without one.
// The list is built when the dialog is created, from the ports that open right now: a port
// another program holds is left out, because choosing it could only fail.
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

public slots:
    void ComListeClick();
    void DoubleCLick();
    void ConnectClick();
    void QuitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    // The port of the selected entry; none when no entry is selected or it names no port.
    std::optional<std::uint8_t> SelectedPort() const;

    std::unique_ptr<Ui::TComPortSelectForm> ui;
    klt::AppServices services_;
    std::uint8_t chosenPort_ = kNoPort;
    bool entryChosen_ = false;
};

namespace klt {

// The devices worth probing on a platform that names ports by path: the platform's scan (or
// the services' own list), then the paths in the settings value "SerialDevices", without
// repeats. "SerialDevices" may be a list or one text with the paths separated by commas or
// semicolons.
QStringList PortCandidates(const AppServices& services);

} // namespace klt
