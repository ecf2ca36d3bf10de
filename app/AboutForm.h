#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class QWidget;

namespace Ui {
class TAboutForm;
}

// The program picture with its name and the maker's notice. Used twice: as the start-up
// splash (frameless, fading in, not clickable) and as the Info box (a click closes it).
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    void SetCloseText(const QString& text);
    // The title and the notice in language 1 (German) or 0 (English); the splash, shown
    // before a language is known, keeps the designed English.
    void SetLanguage(std::uint8_t language);

    // Turns the form into the start-up splash: no border, no close hint, clicks ignored.
    void MakeSplash();
    // alpha 0 (transparent) to 255 (opaque); repaints at once because the start-up keeps
    // the event loop busy while the splash fades in.
    void SetAlpha(int alpha);

public slots:
    void OnMouseClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutForm> ui;
    bool splash_ = false;
};

namespace klt {

// The Info box: the program picture with "Build: " and the file version; a click closes it.
void ShowAboutBox(QWidget* parent);

} // namespace klt
