/*
 * Shows the manual in a window of its own with only a Close button. It is a resizable top-level
 * window that can be maximised and stays beside the main window. The constructor builds the text
 * view and button, sizes the window and loads language 0. SetLanguage can be called again at any
 * time: it replaces the title, the button caption and the manual text. ManualResource chooses the
 * German resource only for language 1, and only when that resource exists.
 */
#include "app/ManualForm.h"

#include "i18n/DialogTexts.h"
#include "widgets/AccessKeys.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A comfortable page for reading at 100 %; smaller screens (or larger scales) get the room
// they have.
const QSize kPreferredSize(640, 600);
constexpr int kScreenPercent = 90;

} // namespace

TManualForm::TManualForm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TManualForm"));
    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("ManualText"));
    text_->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(this);
    // The caption stays empty until SetLanguage fills it; the reject role routes a click through
    // rejected() to close().
    close_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close_->setObjectName(QStringLiteral("CloseButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);

    QSize size = kPreferredSize;
    // Without a parent the primary screen is used; with no screen at all the window keeps its
    // preferred size.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        size = size.boundedTo(screen->availableSize() * kScreenPercent / 100);
    resize(size);
    SetLanguage(0);
}

QString TManualForm::ManualResource(std::uint8_t language) {
    const QString german = QStringLiteral(":/manual/manual.de.md");
    if (language == 1 && QFile::exists(german))
        return german;
    return QStringLiteral(":/manual/manual.en.md");
}

void TManualForm::SetLanguage(std::uint8_t language) {
    using klt::i18n::Tr;
    setWindowTitle(Tr(klt::i18n::kManualCaption, language));
    close_->setText(Tr(klt::i18n::kManualClose, language));
    QFile file(ManualResource(language));
    // A resource that cannot be opened shows the translated "missing" text in place of the manual.
    if (file.open(QIODevice::ReadOnly))
        text_->setMarkdown(QString::fromUtf8(file.readAll()));
    else
        text_->setPlainText(Tr(klt::i18n::kManualMissing, language));
    klt::AssignAccessKeys(this);
}
