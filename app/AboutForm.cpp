#include "app/AboutForm.h"

#include "ui_AboutForm.h"

#include "app/MainForm.h"
#include "i18n/DialogTexts.h"
#include "widgets/Messages.h"

#include "Version.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSvgRenderer>

namespace {
const QSize kAboutClientSize(179, 193);
} // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TAboutForm>()) {
    ui->setupUi(this);
    ui->Image1->load(QStringLiteral(":/artwork/about.svg"));
    ui->Image1->renderer()->setAspectRatioMode(Qt::IgnoreAspectRatio);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    // The picture is drawn for a white ground whatever the desktop's colours; the notices on
    // it keep dark letters, also under a dark palette whose text is light.
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(13);
    title.setBold(true);
    ui->Label1->setFont(title);
    QPalette navy = ui->Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    ui->Label1->setPalette(navy);

    QFont small = ui->NoticeLabel->font();
    small.setPixelSize(10);
    ui->NoticeLabel->setFont(small);
    ui->CloseLabel->setFont(small);

    setFixedSize(kAboutClientSize);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::SetCloseText(const QString& text) {
    ui->CloseLabel->setText(text);
}

void TAboutForm::SetLanguage(std::uint8_t language) {
    setWindowTitle(klt::i18n::Tr(klt::i18n::kAboutTitle, language));
    ui->NoticeLabel->setText(klt::i18n::Tr(klt::i18n::kAboutNotice, language));
}

void TAboutForm::MakeSplash() {
    splash_ = true;
    // A plain frameless window rather than a splash-screen window: window managers keep those
    // above everything, and the splash would then hide the start-up dialogs shown over it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    ui->CloseLabel->hide();
}

void TAboutForm::SetAlpha(int alpha) {
    setWindowOpacity(qBound(0, alpha, 255) / 255.0);
    repaint();
}

void TAboutForm::OnMouseClick() {
    // The splash belongs to the start-up, which removes it itself when it is done.
    if (!splash_)
        accept();
}

// The labels and the picture leave mouse buttons to the form, so a click anywhere ends here.
void TAboutForm::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void TAboutForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnMouseClick();
    event->accept();
}

namespace klt {

void ShowAboutBox(QWidget* parent) {
    TAboutForm box(parent);
    // The Info box speaks the main window's language.
    if (const auto* form = parent ? qobject_cast<const TMainForm*>(parent->window()) : nullptr)
        box.SetLanguage(form->LanguageIndex);
    box.SetCloseText(QString::fromUtf8(klt::i18n::kBuildPrefix) + QStringLiteral(KLT_FILE_VERSION));
    // Placed here rather than left to the dialog: where the window manager does not tell the
    // decorations in advance, Qt guesses them and puts the box 10 and 40 pixels off centre.
    QPoint centre;
    if (parent)
        centre = parent->window()->frameGeometry().center();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        centre = screen->availableGeometry().center();
    if (!centre.isNull()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(centre);
        box.move(frame.topLeft());
    }
    Messages::exec(box);
}

} // namespace klt
