#include "app/ComPortSelectForm.h"

#include "app/SettingsFile.h"
#include "i18n/DialogTexts.h"
#include "link/SerialPorts.h"
#include "settings/UserSettings.h"
#include "ui_ComPortSelectForm.h"
#include "widgets/AccessKeys.h"
#include "widgets/WaitCursor.h"
#include "widgets/WindowFit.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString kDemoEntry = QString::fromUtf8(klt::i18n::kDemoEntry);
const QString kComEntryPrefix = QString::fromUtf8(klt::i18n::kComEntryPrefix);
const QSize kPortDialogClientSize(255, 173);
// The port in use stands right below "Demo".
constexpr int kCurrentRow = 1;

} // namespace

namespace klt {

QStringList PortCandidates(const AppServices& services) {
    QStringList devices;
    const auto add = [&devices](const QString& path) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty() && !devices.contains(trimmed))
            devices << trimmed;
    };

    if (services.candidateDevices) {
        for (const QString& path : services.candidateDevices())
            add(path);
    } else {
        for (const std::string& path : candidateSerialDevices())
            add(QString::fromStdString(path));
    }

    for (const QString& path : settings::SerialDevices(*OpenSettings(services)))
        add(path);
    return devices;
}

} // namespace klt

TComPortSelectForm::TComPortSelectForm(const klt::AppServices& services, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TComPortSelectForm>()), services_(services) {
    ui->setupUi(this);

    // The design's grey of a window border, taken between the theme's window and mid tones so
    // that it stays a shade apart from other windows and darkens with a dark theme, where a
    // fixed grey would sit under the theme's light text.
    QPalette background = palette();
    const QColor window = background.color(QPalette::Window);
    const QColor mid = background.color(QPalette::Mid);
    background.setColor(QPalette::Window,
                        QColor((window.red() + mid.red()) / 2, (window.green() + mid.green()) / 2,
                               (window.blue() + mid.blue()) / 2));
    setPalette(background);
    setAutoFillBackground(true);
    QPalette info = ui->ComListe->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    ui->ComListe->setPalette(info);

    connect(ui->ComListe, &QListWidget::itemSelectionChanged, this, &TComPortSelectForm::ComListeClick);
    connect(ui->ComListe, &QListWidget::itemClicked, this, &TComPortSelectForm::ComListeClick);
    connect(ui->ComListe, &QListWidget::itemDoubleClicked, this, &TComPortSelectForm::DoubleCLick);
    connect(ui->Connect, &QPushButton::clicked, this, &TComPortSelectForm::ConnectClick);
    connect(ui->Quit, &QPushButton::clicked, this, &TComPortSelectForm::QuitClick);
    connect(ui->Rescan, &QPushButton::clicked, this, &TComPortSelectForm::RescanClick);
    ui->ComListe->installEventFilter(this);

    SetTexts(0);
    FillList();
    ui->ComListe->setFocus();
}

TComPortSelectForm::~TComPortSelectForm() = default;

void TComPortSelectForm::FillList() {
    // Probing can take a moment per device, and the dialog is not on screen yet to show
    // progress.
    const klt::WaitCursor hourglass;
    ui->ComListe->clear();

    // One temporary port serves every probe; it never stays open.
    klt::TSerialCom probe(*services_.serialFactory, *services_.ports);
    std::vector<std::string> candidates;
#ifndef _WIN32
    for (const QString& path : klt::PortCandidates(services_))
        candidates.push_back(path.toStdString());
#endif
    std::vector<klt::PortChoice> choices = klt::AvailablePorts(probe, candidates);
    if (current_ && std::none_of(choices.begin(), choices.end(), [this](const klt::PortChoice& choice) {
            return choice.text == current_->text;
        }))
        choices.insert(choices.begin() + kCurrentRow, *current_);
    for (const klt::PortChoice& choice : choices)
        AddEntry(choice, ui->ComListe->count());
    ui->ComListe->clearSelection();
    ui->ComListe->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    chosenPort_ = kNoPort;
    entryChosen_ = false;
    ui->Connect->setEnabled(false);
}

void TComPortSelectForm::AddEntry(const klt::PortChoice& choice, int row) {
    auto* item = new QListWidgetItem(QString::fromStdString(choice.text));
    if (!choice.device.empty())
        item->setData(Qt::UserRole, QString::fromStdString(choice.device));
    ui->ComListe->insertItem(row, item);
}

void TComPortSelectForm::SelectEntry(const QString& text) {
    const QList<QListWidgetItem*> found = ui->ComListe->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return;
    ui->ComListe->setCurrentItem(found.first());
    ComListeClick();
}

void TComPortSelectForm::SetCurrentPort(std::uint8_t number, const std::string& device) {
    if (number == 0)
        current_ = klt::PortChoice{std::string(klt::kDemoPortText), {}};
    else if (!device.empty())
        current_ = klt::PortChoice{device, device};
    else
        current_ = klt::PortChoice{kComEntryPrefix.toStdString() + std::to_string(number), {}};
    const QString text = QString::fromStdString(current_->text);
    if (ui->ComListe->findItems(text, Qt::MatchExactly).isEmpty())
        AddEntry(*current_, std::min(kCurrentRow, ui->ComListe->count()));
    SelectEntry(text);
}

void TComPortSelectForm::RescanClick() {
    // The entry the user had chosen stays chosen where it is still there.
    const QList<QListWidgetItem*> selected = ui->ComListe->selectedItems();
    const QString chosen = selected.isEmpty() ? QString() : selected.first()->text();
    FillList();
    if (!chosen.isEmpty())
        SelectEntry(chosen);
    ui->ComListe->setFocus();
}

void TComPortSelectForm::SetTexts(std::uint8_t languageIndex) {
    using klt::i18n::Tr;
    setWindowTitle(Tr(klt::i18n::kPortDialogCaption, languageIndex));
    ui->Label1->setText(Tr(klt::i18n::kPortDialogPrompt, languageIndex));
    ui->Connect->setText(Tr(klt::i18n::kPortDialogConnect, languageIndex));
    ui->Quit->setText(Tr(klt::i18n::kPortDialogQuit, languageIndex));
    ui->Rescan->setText(Tr(klt::i18n::kPortDialogRescan, languageIndex));
    const QString hint = Tr(klt::i18n::kPortListHint, languageIndex);
    ui->ComListe->setToolTip(hint);
    ui->ComListe->setStatusTip(hint);
    klt::AssignAccessKeys(this);
    // The designed size, wider where the title or the three buttons would not show whole in it.
    setFixedSize(
        kPortDialogClientSize.expandedTo(QSize(klt::TitleWidth(this), 0)).expandedTo(minimumSizeHint()));
}

void TComPortSelectForm::ComListeClick() {
    const std::optional<std::uint8_t> port = SelectedPort();
    chosenPort_ = port.value_or(kNoPort);
    // The focus frame alone sits on "Demo" as soon as the list has the focus, which looks like
    // a choice; Connect waits for a real one.
    entryChosen_ = port.has_value();
    ui->Connect->setEnabled(entryChosen_);
}

std::optional<std::uint8_t> TComPortSelectForm::SelectedPort() const {
    const QList<QListWidgetItem*> selected = ui->ComListe->selectedItems();
    // Only a Ctrl+click can take the selection away again; then nothing is chosen.
    if (selected.isEmpty())
        return std::nullopt;
    const QListWidgetItem* item = selected.first();
    if (item->text() == kDemoEntry)
        return 0;
    const QString path = item->data(Qt::UserRole).toString();
    if (!path.isEmpty()) {
        // The directory hands out 1 to 254 (and 255) by path; 0 would mean demo mode, which
        // a real device must never turn into, so a full directory leaves the port unchosen.
        const std::uint8_t number = services_.ports->numberFor(path.toStdString());
        return number == 0 ? std::nullopt : std::optional<std::uint8_t>(number);
    }
    // "COM n": the number after the prefix. Text that is no number chooses nothing.
    bool ok = false;
    const int number = item->text().mid(kComEntryPrefix.size()).toInt(&ok);
    if (!ok || number < 1 || number > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(number);
}

void TComPortSelectForm::DoubleCLick() {
    ComListeClick();
    ConnectClick();
}

void TComPortSelectForm::ConnectClick() {
    // A double click on an entry that stands for no port must not connect to nothing.
    if (!entryChosen_)
        return;
    accept();
}

void TComPortSelectForm::QuitClick() {
    reject();
}

bool TComPortSelectForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->ComListe && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter connects to the chosen entry, as Connect does; the focus frame alone on "Demo"
        // is no choice, so without one Enter does nothing, as the grey Connect does.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ConnectClick();
            return true;
        }
        // The arrow keys choose as they move. On the framed entry at the list's edge a move
        // toward that edge goes nowhere, so it chooses the framed entry: Up chooses "Demo".
        QListWidgetItem* framed = ui->ComListe->currentItem();
        if (!entryChosen_ && framed && key->modifiers() == Qt::NoModifier) {
            const int row = ui->ComListe->row(framed);
            const bool towardTop =
                key->key() == Qt::Key_Up || key->key() == Qt::Key_Home || key->key() == Qt::Key_PageUp;
            const bool towardBottom =
                key->key() == Qt::Key_Down || key->key() == Qt::Key_End || key->key() == Qt::Key_PageDown;
            if ((towardTop && row == 0) || (towardBottom && row == ui->ComListe->count() - 1)) {
                ui->ComListe->setCurrentItem(framed);
                ComListeClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
