#include "app/HistoryForm.h"

#include "app/WholeFile.h"
#include "files/ParameterFile.h"
#include "history/Export.h"
#include "history/Recorder.h"
#include "i18n/Catalogue.h"
#include "i18n/HistoryTexts.h"
#include "link/AnalogCom.h"
#include "model/CellText.h"
#include "model/RegisterMap.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace historyTexts = klt::i18n::history;
using klt::history::Record;
using klt::i18n::Tr;

namespace {

QString ActionText(klt::history::Action action, std::uint8_t language) {
    using klt::history::Action;
    switch (action) {
    case Action::Store:
        return Tr(historyTexts::kActionStore, language);
    case Action::Download:
        return Tr(historyTexts::kActionDownload, language);
    case Action::FactoryWrite:
        return Tr(historyTexts::kActionFactoryWrite, language);
    case Action::RestoreFactory:
        return Tr(historyTexts::kActionRestoreFactory, language);
    case Action::Load:
        return Tr(historyTexts::kActionLoad, language);
    case Action::Set:
        return Tr(historyTexts::kActionSet, language);
    }
    return {};
}

QString OutcomeText(klt::history::Outcome outcome, std::uint8_t language) {
    using klt::history::Outcome;
    switch (outcome) {
    case Outcome::Done:
        return Tr(historyTexts::kOutcomeDone, language);
    case Outcome::Refused:
        return Tr(historyTexts::kOutcomeRefused, language);
    case Outcome::Failed:
        return Tr(historyTexts::kOutcomeFailed, language);
    }
    return {};
}

// The name the pages give the register: the label of the control that shows it, else the
// register table's name.
QString SettingName(const klt::CellInfo& cell, std::uint8_t language) {
    for (const std::string_view control : cell.controls) {
        if (control.empty())
            continue;
        for (const klt::i18n::CatalogueEntry& entry : klt::i18n::Catalogue()) {
            if (control != entry.control ||
                (entry.kind != klt::i18n::TextKind::EditLabel && entry.kind != klt::i18n::TextKind::Caption))
                continue;
            QString label = klt::i18n::CatalogueText(entry, language);
            label.remove(QLatin1Char('&'));
            while (label.endsWith(QLatin1Char(':')) || label.endsWith(QLatin1Char(' ')))
                label.chop(1);
            if (!label.isEmpty())
                return label;
        }
    }
    return QString::fromUtf8(cell.name.data(), static_cast<qsizetype>(cell.name.size()));
}

QString ValueText(const klt::ParameterImageCells& cells, const klt::CellInfo& cell) {
    QString text = QString::fromStdString(klt::FormatCell(cells, cell.cell));
    if (!cell.unit.empty())
        text +=
            QLatin1Char(' ') + QString::fromUtf8(cell.unit.data(), static_cast<qsizetype>(cell.unit.size()));
    return text;
}

QTableWidget* Table(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QString TimeBound(const QString& text, bool& ok) {
    const QString trimmed = text.trimmed();
    ok = true;
    if (trimmed.isEmpty())
        return {};
    if (trimmed.size() == 10 && QDate::fromString(trimmed, Qt::ISODate).isValid())
        return trimmed;
    if (QDateTime::fromString(trimmed, Qt::ISODate).isValid())
        return trimmed;
    ok = false;
    return {};
}

} // namespace

THistoryForm::THistoryForm(const klt::history::Location& location, std::uint8_t language, QWidget* parent)
    : QDialog(parent), language_(language), store_(std::make_unique<klt::history::Store>(location)) {
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(Tr(historyTexts::kCaption, language));
    auto* layout = new QVBoxLayout(this);

    auto* filter = new QHBoxLayout;
    const auto field = [&](const klt::i18n::Text& label, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        auto* caption = new QLabel(Tr(label, language), this);
        caption->setBuddy(edit);
        filter->addWidget(caption);
        filter->addWidget(edit);
        connect(edit, &QLineEdit::returnPressed, this, &THistoryForm::ApplyFilter);
        return edit;
    };
    factoryNumber_ = field(historyTexts::kFactoryNumberLabel, "FactoryNumberFilter");
    since_ = field(historyTexts::kSinceLabel, "SinceFilter");
    until_ = field(historyTexts::kUntilLabel, "UntilFilter");
    auto* filterButton = new QPushButton(Tr(historyTexts::kFilterButton, language), this);
    filterButton->setObjectName(QStringLiteral("FilterButton"));
    filterButton->setAutoDefault(false);
    connect(filterButton, &QPushButton::clicked, this, &THistoryForm::ApplyFilter);
    filter->addWidget(filterButton);
    layout->addLayout(filter);

    QStringList recordHeaders, changeHeaders;
    for (const auto& text : historyTexts::kRecordColumns)
        recordHeaders << Tr(text, language);
    for (const auto& text : historyTexts::kChangeColumns)
        changeHeaders << Tr(text, language);
    records_ = Table(recordHeaders, this);
    records_->setObjectName(QStringLiteral("Records"));
    // Measuring 2000 rows would cost more than the filter itself: widths from the widest text.
    const QFontMetrics metrics(records_->font());
    const int padding = 3 * metrics.averageCharWidth();
    records_->setColumnWidth(0,
                             metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000Z")) + padding);
    records_->setColumnWidth(1, metrics.horizontalAdvance(Tr(historyTexts::kActionRestoreFactory, language)) +
                                    padding);
    records_->setColumnWidth(3, std::max(metrics.horizontalAdvance(recordHeaders[3]),
                                         metrics.horizontalAdvance(QStringLiteral("-2147483648"))) +
                                    padding);
    changes_ = Table(changeHeaders, this);
    changes_->setObjectName(QStringLiteral("Changes"));
    layout->addWidget(records_, 3);
    layout->addWidget(changes_, 2);
    connect(records_, &QTableWidget::itemSelectionChanged, this, &THistoryForm::ShowChanges);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("Note"));
    note_->setWordWrap(true);
    layout->addWidget(note_);

    auto* buttons = new QDialogButtonBox(this);
    const auto button = [&](const klt::i18n::Text& text, const char* name) {
        auto* pushButton = buttons->addButton(Tr(text, language), QDialogButtonBox::ActionRole);
        pushButton->setObjectName(QLatin1String(name));
        pushButton->setAutoDefault(false);
        return pushButton;
    };
    connect(button(historyTexts::kExportButton, "ExportButton"), &QPushButton::clicked, this,
            &THistoryForm::ExportCsv);
    connect(button(historyTexts::kSaveBeforeButton, "SaveBeforeButton"), &QPushButton::clicked, this,
            [this] { SaveState(false); });
    connect(button(historyTexts::kSaveAfterButton, "SaveAfterButton"), &QPushButton::clicked, this,
            [this] { SaveState(true); });
    auto* close = buttons->addButton(Tr(historyTexts::kCloseButton, language), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(900, 600);

    ApplyFilter();
}

THistoryForm::~THistoryForm() = default;

bool THistoryForm::ApplyFilter() {
    klt::history::Filter filter;
    filter.limit = kMostShown;
    if (const QString number = factoryNumber_->text().trimmed(); !number.isEmpty()) {
        bool ok = false;
        filter.factoryNumber = number.toLongLong(&ok);
        if (!ok) {
            note_->setText(Tr(historyTexts::kBadFactoryNumber, language_));
            return false;
        }
    }
    bool sinceOk = false, untilOk = false;
    filter.sinceUtc = TimeBound(since_->text(), sinceOk);
    filter.untilUtc = TimeBound(until_->text(), untilOk);
    if (!sinceOk || !untilOk) {
        note_->setText(Tr(historyTexts::kBadTime, language_));
        return false;
    }

    klt::history::Status status;
    shown_ = store_->Find(filter, status);
    records_->setUpdatesEnabled(false);
    records_->clearContents();
    records_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
        const Record& record = shown_[static_cast<std::size_t>(row)];
        const QStringList cells{
            QString::fromStdString(record.timeUtc).replace(QLatin1Char('T'), QLatin1Char(' ')),
            ActionText(record.action, language_),
            OutcomeText(record.outcome, language_),
            record.factoryNumber ? QString::number(*record.factoryNumber) : QString(),
            QString::fromStdString(record.station),
            QString::fromStdString(record.user),
            QString::fromStdString(record.fileName),
            QString::fromStdString(record.message)};
        for (int column = 0; column < cells.size(); ++column)
            records_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    records_->setUpdatesEnabled(true);
    changes_->setRowCount(0);

    if (status.problem == klt::history::Problem::ServerAway ||
        status.problem == klt::history::Problem::BadUrl)
        note_->setText(Tr(historyTexts::kServerAway, language_).arg(status.detail));
    else if (!status.ok())
        note_->setText(Tr(historyTexts::kCannotRead, language_).arg(klt::history::DescribeProblem(status)));
    else if (static_cast<int>(shown_.size()) >= kMostShown)
        note_->setText(Tr(historyTexts::kShownNewest, language_).arg(kMostShown));
    else
        note_->setText(Tr(historyTexts::kShownCount, language_).arg(shown_.size()));
    if (!shown_.empty())
        SelectRecord(0);
    return true;
}

void THistoryForm::SelectRecord(int row) {
    records_->selectRow(row);
    ShowChanges();
}

void THistoryForm::ShowChanges() {
    changes_->setRowCount(0);
    const int row = records_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return;
    const Record& record = shown_[static_cast<std::size_t>(row)];
    const klt::ParameterImageCells none{};
    const klt::ParameterImageCells before = record.before ? klt::history::CellsOf(*record.before) : none;
    const klt::ParameterImageCells after = record.after ? klt::history::CellsOf(*record.after) : none;
    for (int reg = 0; reg < klt::kRegisterCount; ++reg) {
        const auto index = static_cast<std::size_t>(reg);
        // A store lists what it made permanent; otherwise only what changed.
        if (record.before && record.after && before[index].value == after[index].value)
            continue;
        const klt::CellInfo* cell = klt::FindCell(reg);
        if (!cell)
            continue;
        const int line = changes_->rowCount();
        changes_->insertRow(line);
        changes_->setItem(line, 0, new QTableWidgetItem(QString::number(reg)));
        changes_->setItem(line, 1, new QTableWidgetItem(SettingName(*cell, language_)));
        changes_->setItem(line, 2,
                          new QTableWidgetItem(record.before ? ValueText(before, *cell)
                                                             : Tr(historyTexts::kNotKnown, language_)));
        changes_->setItem(line, 3,
                          new QTableWidgetItem(record.after ? ValueText(after, *cell)
                                                            : Tr(historyTexts::kNotKnown, language_)));
    }
    if (changes_->rowCount() == 0) {
        changes_->insertRow(0);
        changes_->setItem(0, 1, new QTableWidgetItem(Tr(historyTexts::kNoChanges, language_)));
    }
    changes_->resizeColumnsToContents();
}

bool THistoryForm::ExportCsvTo(const QString& path) {
    const std::string csv = klt::history::RecordsCsv(shown_);
    return klt::WriteWholeFile(path,
                               std::span(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()));
}

bool THistoryForm::SaveStateTo(const QString& path, bool after) {
    const int row = records_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return false;
    const Record& record = shown_[static_cast<std::size_t>(row)];
    const auto& registers = after ? record.after : record.before;
    if (!registers)
        return false;
    klt::FileRegisters file{};
    std::copy(registers->begin(), registers->end(), file.begin());
    const QDate today = QDate::currentDate();
    const QString comment =
        Tr(historyTexts::kFileComment, language_)
            .arg(record.factoryNumber ? QString::number(*record.factoryNumber) : QString())
            .arg(Tr(after ? historyTexts::kAfter : historyTexts::kBefore, language_))
            .arg(QString::fromStdString(record.timeUtc));
    const klt::ParameterFileBytes built =
        klt::BuildParameterFile(comment.toStdString(), {today.year(), today.month(), today.day()}, file);
    return built.problem == klt::SaveProblem::None && klt::WriteWholeFile(path, built.bytes);
}

void THistoryForm::ExportCsv() {
    const QString path = QFileDialog::getSaveFileName(
        this, Tr(historyTexts::kExportButton, language_).remove(QLatin1Char('&')), QString(),
        QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty() && !ExportCsvTo(path))
        klt::Messages::ok(this, Tr(historyTexts::kExportFailed, language_).arg(path),
                          Tr(historyTexts::kCaption, language_), QMessageBox::Warning);
}

void THistoryForm::SaveState(bool after) {
    const int row = records_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return;
    if (!(after ? shown_[static_cast<std::size_t>(row)].after
                : shown_[static_cast<std::size_t>(row)].before)) {
        klt::Messages::ok(this, Tr(historyTexts::kStateNotKnown, language_),
                          Tr(historyTexts::kCaption, language_), QMessageBox::Information);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this,
        Tr(after ? historyTexts::kSaveAfterButton : historyTexts::kSaveBeforeButton, language_)
            .remove(QLatin1Char('&')),
        QString(), QStringLiteral("Sensorparameter (*.vqm)"));
    if (!path.isEmpty() && !SaveStateTo(path, after))
        klt::Messages::ok(this, Tr(historyTexts::kExportFailed, language_).arg(path),
                          Tr(historyTexts::kCaption, language_), QMessageBox::Warning);
}

namespace klt {

history::SensorSeen SeenSensor(const TAnalogCom* com, const RegisterCell& identity) {
    history::SensorSeen seen;
    if (!com)
        return seen;
    if (com->DemoMode())
        seen.port = QStringLiteral("demo");
    else if (!com->DeviceName().empty())
        seen.port = QString::fromStdString(com->DeviceName());
    else
        seen.port = QStringLiteral("COM%1").arg(com->PortNumber());
    if (identity.valid)
        seen.identity = identity.value;
    return seen;
}

QAction* AddHistoryMenuItem(QMenu* menu, QAction* before, QWidget* window, const std::uint8_t& language) {
    auto* item = new QAction(Tr(historyTexts::kMenuItem, language), window);
    item->setObjectName(QStringLiteral("HistoryItem"));
    menu->insertAction(before, item);
    QObject::connect(menu, &QMenu::aboutToShow, item,
                     [item, &language] { item->setText(Tr(historyTexts::kMenuItem, language)); });
    QObject::connect(item, &QAction::triggered, window, [window, &language] {
        const history::Recorder* recorder = history::Recorder::Instance();
        const history::Location location =
            recorder ? recorder->Where() : history::Location{history::DefaultLocalFile(), QString()};
        THistoryForm form(location, language, window);
        klt::Messages::exec(form);
    });
    return item;
}

void WatchHistoryTrouble(QWidget* window, const std::uint8_t& language) {
    history::Recorder* recorder = history::Recorder::Instance();
    if (!recorder)
        return;
    QObject::connect(
        recorder, &history::Recorder::Trouble, window,
        [window, &language](int problem, const QString& detail) {
            const auto kind = static_cast<history::Problem>(problem);
            const bool waiting = kind == history::Problem::ServerAway || kind == history::Problem::BadUrl;
            const QString why = history::DescribeProblem({kind, detail});
            klt::Messages::ok(
                window, Tr(waiting ? historyTexts::kWaiting : historyTexts::kNotKept, language).arg(why),
                Tr(historyTexts::kTroubleTitle, language), QMessageBox::Warning);
        });
}

} // namespace klt
