/*
 * Runs the History window and a few free helpers for recording history. Reading the records and
 * checking the stations' chains are handed to a HistoryReader moved onto its own thread, and their
 * results come back to the window's thread through the reader's Done and Checked signals. Each
 * filter raises generation_, so ShowRead drops any late result of an earlier one. Check findings
 * are kept as a record id plus its sentence, and MarkFindings paints them both when the check ends
 * and when records are shown, so either may arrive first. The klt functions name the sensor seen
 * on a link, add the menu item and warn of recorder trouble.
 */
#include "app/HistoryForm.h"

#include "app/HistoryReader.h"

#include "app/DownloadDifferences.h"
#include "app/WholeFile.h"
#include "files/ParameterFile.h"
#include "history/Export.h"
#include "history/Recorder.h"
#include "i18n/HistoryTexts.h"
#include "link/AnalogCom.h"
#include "model/RegisterMap.h"
#include "widgets/Messages.h"
#include "widgets/WindowFit.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

namespace historyTexts = klt::i18n::history;
using klt::history::Record;
using klt::i18n::Tr;

namespace {

// The action column's label. A value outside the seven cases falls through to an empty string.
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
    case Action::Production:
        return Tr(historyTexts::kActionProduction, language);
    }
    return {};
}

// The outcome column's label. A value outside the six cases gives an empty string.
QString OutcomeText(klt::history::Outcome outcome, std::uint8_t language) {
    using klt::history::Outcome;
    switch (outcome) {
    case Outcome::Done:
        return Tr(historyTexts::kOutcomeDone, language);
    case Outcome::Refused:
        return Tr(historyTexts::kOutcomeRefused, language);
    case Outcome::Failed:
        return Tr(historyTexts::kOutcomeFailed, language);
    case Outcome::Interrupted:
        return Tr(historyTexts::kOutcomeInterrupted, language);
    case Outcome::NotStored:
        return Tr(historyTexts::kOutcomeNotStored, language);
    case Outcome::Started:
        return Tr(historyTexts::kOutcomeStarted, language);
    }
    return {};
}

// Red text for the chain note when it raises an alarm, and a light red background for each record
// row that a finding names.
const QColor kAlarmText(0xb0, 0x00, 0x00);
const QColor kAlarmRow(0xff, 0xd0, 0xd0);

// One finding of the check in the window's language, from what it found and where: the
// record's time as the list shows it, its station and its place in the station's chain.
QString FindingText(const klt::history::ChainFinding& finding, std::uint8_t language) {
    using Kind = klt::history::ChainFinding::Kind;
    // The 'T' becomes a space, so the time reads as it does in the record list's first column.
    const QString time = QString::fromStdString(finding.timeUtc).replace(QLatin1Char('T'), QLatin1Char(' '));
    const QString station = QString::fromStdString(finding.station);
    const QString place = QString::number(finding.place);
    // Every finding sentence is filled in the same order: time, then station, then place in the
    // chain.
    const auto told = [&](const klt::i18n::Text& text) {
        return Tr(text, language).arg(time, station, place);
    };
    switch (finding.kind) {
    case Kind::Changed:
        return told(historyTexts::kFindingChanged);
    case Kind::Inserted:
        return told(historyTexts::kFindingInserted);
    case Kind::Removed:
        // Removed names the record after the gap; at the end of the chain the last one left,
        // and nothing when the station's whole chain is gone.
        if (!finding.recordId.empty())
            return told(historyTexts::kFindingRemoved);
        if (!finding.station.empty())
            return told(historyTexts::kFindingRemovedAtEnd);
        return Tr(historyTexts::kFindingAllRemoved, language);
    }
    return {};
}

// Builds a read-only table whose column count comes from the headers. Rows are selected whole, one
// at a time, with no row numbers, and the last column stretches.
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

// An empty field gives an empty bound with ok set, which means no limit. Exactly ten characters
// that parse as an ISO day (yyyy-MM-dd) are accepted as a day. Any other valid ISO date-time is
// accepted. The trimmed text is returned as typed, not normalised, and anything else clears ok.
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
    : QDialog(parent), language_(language), thread_(new QThread), reader_(new klt::HistoryReader(location)) {
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(Tr(historyTexts::kCaption, language));
    auto* layout = new QVBoxLayout(this);

    auto* filter = new QHBoxLayout;
    // Each filter field gets a label that is its buddy, so the label's mnemonic focuses it. Return
    // in any field applies the filter.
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

    chainNote_ = new QLabel(this);
    chainNote_->setObjectName(QStringLiteral("HistoryChainNote"));
    chainNote_->setWordWrap(true);
    chainNote_->hide();
    layout->addWidget(chainNote_);

    QStringList recordHeaders, changeHeaders;
    for (const auto& text : historyTexts::kRecordColumns)
        recordHeaders << Tr(text, language);
    for (const auto& text : historyTexts::kChangeColumns)
        changeHeaders << Tr(text, language);
    records_ = Table(recordHeaders, this);
    records_->setObjectName(QStringLiteral("Records"));
    // Measuring 2000 rows would cost more than the filter itself: widths from the widest text.
    const QFontMetrics metrics(records_->font());
    // Column widths come from sample texts, not from the rows. Column 0 fits a full UTC time,
    // column 1 fits the restore-factory action's text, and column 3 fits the wider of its header
    // and the longest 32-bit integer. Each gets three average characters of room.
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
    // The stretch factors give the records three fifths of the spare height and the changes two
    // fifths.
    layout->addWidget(records_, 3);
    layout->addWidget(changes_, 2);
    // Each change of selection refills the lower table for the chosen record.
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
        // Export, Save before and Save after are collected here. SetReading disables them while a
        // read is under way, when no records are shown.
        recordButtons_.push_back(pushButton);
        return pushButton;
    };
    connect(button(historyTexts::kExportButton, "ExportButton"), &QPushButton::clicked, this,
            &THistoryForm::ExportCsv);
    connect(button(historyTexts::kSaveBeforeButton, "SaveBeforeButton"), &QPushButton::clicked, this,
            [this] { SaveState(false); });
    connect(button(historyTexts::kSaveAfterButton, "SaveAfterButton"), &QPushButton::clicked, this,
            [this] { SaveState(true); });
    // The Close button has the reject role, so it closes the dialog the way Escape does.
    auto* close = buttons->addButton(Tr(historyTexts::kCloseButton, language), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // A scaled screen (150 % of 1280 x 1024, 200 % of 1920 x 1080) has less room than this;
    // the tables scroll.
    resize(klt::FitToScreen(QSize(900, 600), parent ? parent : this));

    // From here the reader's slots run on thread_. Done and Checked cross threads, so they are
    // queued and handled on the window's thread. When the thread finishes, the reader is deleted
    // on it.
    reader_->moveToThread(thread_);
    connect(thread_, &QThread::finished, reader_, &QObject::deleteLater);
    connect(reader_, &klt::HistoryReader::Done, this, &THistoryForm::ShowRead);
    connect(reader_, &klt::HistoryReader::Checked, this, &THistoryForm::ShowCheck);
    thread_->setObjectName(QStringLiteral("history reader"));
    thread_->start();

    // The records first, then the check of the chains, which reads every record there is.
    ApplyFilter();
    AskCheck();
}

THistoryForm::~THistoryForm() {
    // Any work the reader holds is dropped first. Disconnecting keeps any later signal of the
    // reader from calling into the window being destroyed.
    reader_->DropAll();
    disconnect(reader_, nullptr, this, nullptr);
    // Asked before the thread is told to end: once it has ended, the reader is deleted on it.
    const bool busy = reader_->Busy();
    thread_->quit();
    // A busy reader is not waited for. The thread is handed to AdoptEndingReader and is neither
    // waited on nor deleted here.
    if (busy) {
        // A locked file or a server that does not answer: the thread ends after its time-out.
        klt::AdoptEndingReader(thread_);
        return;
    }
    // When idle, the thread has been told to quit, so it is waited for and then deleted. Its
    // finished signal has already queued the reader's deletion on it.
    thread_->wait();
    delete thread_;
}

bool THistoryForm::ApplyFilter() {
    // Whatever was asked before is superseded, also by a filter that turns out not to be one.
    ++generation_;
    reader_->Drop();
    klt::history::Filter filter;
    // At most kMostShown (2000) records are asked for; the reader decides which.
    filter.limit = kMostShown;
    if (const QString number = factoryNumber_->text().trimmed(); !number.isEmpty()) {
        bool ok = false;
        // The trimmed text must be a whole integer. For example, "12a" fails, the note names the
        // bad factory number, and the rows already shown stay.
        filter.factoryNumber = number.toLongLong(&ok);
        if (!ok) {
            SetReading(false);
            note_->setText(Tr(historyTexts::kBadFactoryNumber, language_));
            return false;
        }
    }
    bool sinceOk = false, untilOk = false;
    // Both bounds are parsed before either is judged, so one note covers a bad value in either
    // field.
    filter.sinceUtc = TimeBound(since_->text(), sinceOk);
    filter.untilUtc = TimeBound(until_->text(), untilOk);
    if (!sinceOk || !untilOk) {
        SetReading(false);
        note_->setText(Tr(historyTexts::kBadTime, language_));
        return false;
    }

    // The list empties at once: records of another filter under a note of this one would
    // mislead, and so would exporting them.
    shown_.clear();
    records_->setRowCount(0);
    changes_->setRowCount(0);
    // Disables the record buttons and shows the reading note until ShowRead clears it.
    SetReading(true);
    reader_->Ask(generation_, filter);
    // A check that could not be made (a locked file, a server away) is tried again with the
    // records.
    if (checkFailed_ && !checking_)
        AskCheck();
    return true;
}

void THistoryForm::AskCheck() {
    // checking_ stays true until ShowCheck handles the result. checkFailed_ is cleared here so
    // ApplyFilter does not ask for a second check while this one runs.
    checking_ = true;
    checkFailed_ = false;
    reader_->AskCheck();
}

// Returns at once when no check is pending. Otherwise a nested event loop lets the queued Checked
// reach ShowCheck. The loop ends on ChainsChecked or on the timer, and the result says whether the
// check really ended.
bool THistoryForm::WaitForCheck(int timeoutMs) {
    if (!checking_)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &THistoryForm::ChainsChecked, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    return !checking_;
}

// Works like WaitForCheck, but for records. A stale read makes ShowRead return without
// RecordsShown, so the loop goes on until the current filter's read or the time-out.
bool THistoryForm::WaitForRecords(int timeoutMs) {
    if (!reading_)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &THistoryForm::RecordsShown, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    return !reading_;
}

// Clearing the flag leaves the note text alone; the caller sets the note that follows.
void THistoryForm::SetReading(bool reading) {
    reading_ = reading;
    for (QPushButton* button : recordButtons_)
        button->setEnabled(!reading);
    if (reading)
        note_->setText(Tr(historyTexts::kReading, language_));
}

void THistoryForm::SetChainNote(const QString& text, bool alarm) {
    chainNote_->setText(text);
    // Without the alarm, the window's own colours.
    QPalette palette;
    if (alarm)
        palette.setColor(QPalette::WindowText, kAlarmText);
    chainNote_->setPalette(palette);
    // An empty text hides the line, so nothing is shown when there is nothing to say.
    chainNote_->setVisible(!text.isEmpty());
}

void THistoryForm::ShowCheck() {
    // When the reader hands back no check, nothing changes and ChainsChecked is not emitted.
    std::optional<klt::HistoryReader::Check> check = reader_->TakeCheck();
    if (!check)
        return;
    checking_ = false;
    findings_.clear();
    const klt::history::Verification& result = check->verification;
    if (!check->status.ok()) {
        // Marks the failure so that the next filter applied asks for the check again.
        checkFailed_ = true;
        SetChainNote(
            Tr(historyTexts::kChainsNotChecked, language_).arg(klt::history::DescribeProblem(check->status)));
    } else if (result.ok()) {
        QString text;
        // Only chained records count as checked. For example, 10 records with 3 unchained give
        // "hold" for 7, followed by the unchained sentence for 3. Trimming removes the leading
        // space when only the second part is present. With both counts zero the text is empty and
        // the line is hidden.
        if (const std::int64_t checked = result.records - result.unchained; checked > 0)
            text = Tr(historyTexts::kChainsHold, language_).arg(checked);
        if (result.unchained > 0)
            text = (text + Tr(historyTexts::kChainsUnchained, language_).arg(result.unchained)).trimmed();
        SetChainNote(text);
    } else {
        // A heading line, then one sentence per finding. Only findings that name a record are kept
        // for marking rows; removals at a chain's end or of a whole chain carry no record id.
        QStringList lines{Tr(historyTexts::kChainsBroken, language_)};
        for (const klt::history::ChainFinding& finding : result.findings) {
            lines << FindingText(finding, language_);
            if (!finding.recordId.empty())
                findings_.emplace_back(finding.recordId, lines.back());
        }
        SetChainNote(lines.join(QLatin1Char('\n')), true);
    }
    // Paints the rows already shown. ShowRecords calls it again for rows that arrive after the
    // check.
    MarkFindings();
    emit ChainsChecked();
}

void THistoryForm::MarkFindings() {
    // Every finding is compared with every shown row, up to 2000. Each cell of a matching row gets
    // the alarm background and the finding as its tool tip.
    for (const auto& [id, text] : findings_) {
        for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
            if (shown_[static_cast<std::size_t>(row)].id != id)
                continue;
            for (int column = 0; column < records_->columnCount(); ++column) {
                QTableWidgetItem* item = records_->item(row, column);
                if (!item)
                    continue;
                item->setBackground(kAlarmRow);
                // Dark text on the light red, whatever the style's colours.
                item->setForeground(QColor(Qt::black));
                item->setToolTip(text);
            }
        }
    }
}

void THistoryForm::ShowRead() {
    std::optional<klt::HistoryReader::Result> result = reader_->Take();
    // A read of a filter since replaced ends unseen.
    if (!result || !reading_ || result->generation != generation_)
        return;
    // The records are moved out of the result and become the list that export and saving act on.
    shown_ = std::move(result->records);
    ShowRecords();
    SetReading(false);
    const klt::history::Status& status = result->status;
    // An unreachable server or bad URL gets its own note with the raw detail. Other failures are
    // described, a full list of exactly kMostShown says only the newest are shown, and otherwise
    // the count is given, with its own wording for one.
    if (status.problem == klt::history::Problem::ServerAway ||
        status.problem == klt::history::Problem::BadUrl)
        note_->setText(Tr(historyTexts::kServerAway, language_).arg(status.detail));
    else if (!status.ok())
        note_->setText(Tr(historyTexts::kCannotRead, language_).arg(klt::history::DescribeProblem(status)));
    else if (static_cast<int>(shown_.size()) >= kMostShown)
        note_->setText(Tr(historyTexts::kShownNewest, language_).arg(kMostShown));
    else
        note_->setText(Tr(shown_.size() == 1 ? historyTexts::kShownOne : historyTexts::kShownCount, language_)
                           .arg(shown_.size()));
    // Selecting the first row fills the changes table at once.
    if (!shown_.empty())
        SelectRecord(0);
    emit RecordsShown();
}

void THistoryForm::ShowRecords() {
    // Repainting is paused while up to 2000 rows are rebuilt. clearContents drops the old items,
    // so earlier alarm colours go with them.
    records_->setUpdatesEnabled(false);
    records_->clearContents();
    records_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < static_cast<int>(shown_.size()); ++row) {
        const Record& record = shown_[static_cast<std::size_t>(row)];
        // Cells follow the record columns' order. A record without a factory number leaves that
        // cell empty.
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
    MarkFindings();
    records_->setUpdatesEnabled(true);
    changes_->setRowCount(0);
}

// ShowChanges is also called directly, so the lower table is filled even when selecting the row
// emits no selection change.
void THistoryForm::SelectRecord(int row) {
    records_->selectRow(row);
    ShowChanges();
}

void THistoryForm::ShowChanges() {
    changes_->setRowCount(0);
    const int row = records_->currentRow();
    // No current row, or one beyond the shown records, leaves the changes table empty.
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return;
    const Record& record = shown_[static_cast<std::size_t>(row)];
    std::vector<klt::DifferenceRow> rows;
    // DownloadDifferences lists only what differs between the two states.
    if (record.before && record.after) {
        // Both states known: what changed, worded as File > Open words a download's changes.
        rows = klt::DownloadDifferences(language_, *record.before, *record.after);
    } else {
        // One state not known (the sensor could not be read): all the other holds.
        const QString notKnown = Tr(historyTexts::kNotKnown, language_);
        // Every register gets a row, with the unknown side given as the not-known text. The final
        // false is the row's last field.
        for (int reg = 0; reg < klt::kRegisterCount; ++reg)
            rows.push_back({reg, klt::FieldName(reg, language_),
                            record.before ? klt::ValueText(reg, *record.before, language_) : notKnown,
                            record.after ? klt::ValueText(reg, *record.after, language_) : notKnown, false});
    }
    changes_->setRowCount(static_cast<int>(rows.size()));
    for (int line = 0; line < static_cast<int>(rows.size()); ++line) {
        const klt::DifferenceRow& change = rows[static_cast<std::size_t>(line)];
        changes_->setItem(line, 0, new QTableWidgetItem(QString::number(change.reg)));
        changes_->setItem(line, 1, new QTableWidgetItem(change.field));
        changes_->setItem(line, 2, new QTableWidgetItem(change.before));
        changes_->setItem(line, 3, new QTableWidgetItem(change.after));
    }
    // With no differences, one row says so in the field column and leaves the register cell empty.
    if (rows.empty()) {
        changes_->insertRow(0);
        changes_->setItem(0, 1, new QTableWidgetItem(Tr(historyTexts::kNoChanges, language_)));
    }
    changes_->resizeColumnsToContents();
}

bool THistoryForm::ExportCsvTo(const QString& path) {
    // Exports exactly the rows shown. While a read runs this is an empty list, since ApplyFilter
    // clears it. The CSV text's bytes are written unchanged.
    const std::string csv = klt::history::RecordsCsv(shown_);
    return klt::WriteWholeFile(path,
                               std::span(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()));
}

bool THistoryForm::SaveStateTo(const QString& path, bool after) {
    // Fails without a current row or when the chosen state of that record is not known.
    const int row = records_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return false;
    const Record& record = shown_[static_cast<std::size_t>(row)];
    const auto& registers = after ? record.after : record.before;
    if (!registers)
        return false;
    // The file's registers start zeroed, and the record's registers are copied from its start.
    klt::FileRegisters file{};
    std::copy(registers->begin(), registers->end(), file.begin());
    const QDate today = QDate::currentDate();
    // The comment names the record's factory number (empty if none), whether the state is before
    // or after, and the record's UTC time. The file is dated with the local day of saving.
    const QString comment =
        Tr(historyTexts::kFileComment, language_)
            .arg(record.factoryNumber ? QString::number(*record.factoryNumber) : QString())
            .arg(Tr(after ? historyTexts::kAfter : historyTexts::kBefore, language_))
            .arg(QString::fromStdString(record.timeUtc));
    const klt::ParameterFileBytes built =
        klt::BuildParameterFile(comment.toStdString(), {today.year(), today.month(), today.day()}, file);
    // Nothing is written when building reports a problem, because the write is only reached when
    // the build succeeded.
    return built.problem == klt::SaveProblem::None && klt::WriteWholeFile(path, built.bytes);
}

void THistoryForm::ExportCsv() {
    // The button text's '&' mnemonic marker is removed for the dialog title.
    const QString path = QFileDialog::getSaveFileName(
        this, Tr(historyTexts::kExportButton, language_).remove(QLatin1Char('&')), QString(),
        QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog gives an empty path, and nothing happens.
    if (!path.isEmpty() && !ExportCsvTo(path))
        klt::Messages::ok(this, Tr(historyTexts::kExportFailed, language_).arg(path),
                          Tr(historyTexts::kCaption, language_), QMessageBox::Warning);
}

void THistoryForm::SaveState(bool after) {
    const int row = records_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return;
    // A missing state is reported before any file is asked for, so no path is chosen for a file
    // that cannot be built.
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
    // A failed save uses the same message as a failed export, naming the path.
    if (!path.isEmpty() && !SaveStateTo(path, after))
        klt::Messages::ok(this, Tr(historyTexts::kExportFailed, language_).arg(path),
                          Tr(historyTexts::kCaption, language_), QMessageBox::Warning);
}

namespace klt {

history::SensorSeen SeenSensor(const TAnalogCom* com, const RegisterCell& identity) {
    // Without a link there is no port, which gives an empty SensorSeen.
    return SeenSensor(com ? std::optional<LinkPort>(com->Port()) : std::nullopt, identity);
}

history::SensorSeen SeenSensor(const std::optional<LinkPort>& port, const RegisterCell& identity) {
    history::SensorSeen seen;
    if (!port)
        return seen;
    // The port is named "demo" for a demo link, else by its device name, else as COMn from its
    // number. The identity is kept only when its cell holds a valid value.
    if (port->Demo())
        seen.port = QStringLiteral("demo");
    else if (!port->device.empty())
        seen.port = QString::fromStdString(port->device);
    else
        seen.port = QStringLiteral("COM%1").arg(port->number);
    if (identity.valid)
        seen.identity = identity.value;
    return seen;
}

// The language is held by reference and read on each menu opening and each trigger, so it must
// outlive the menu and the item. The item is owned by the window.
QAction* AddHistoryMenuItem(QMenu* menu, QAction* before, QWidget* window, const std::uint8_t& language) {
    auto* item = new QAction(Tr(historyTexts::kMenuItem, language), window);
    item->setObjectName(QStringLiteral("HistoryItem"));
    menu->insertAction(before, item);
    QObject::connect(menu, &QMenu::aboutToShow, item,
                     [item, &language] { item->setText(Tr(historyTexts::kMenuItem, language)); });
    // Each trigger opens a modal window on the stack that reads where the recorder writes. Without
    // a recorder it reads the default local file with an empty second part. The window is
    // destroyed when exec returns.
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
    // Without a recorder, nothing is connected and no trouble is reported.
    history::Recorder* recorder = history::Recorder::Instance();
    if (!recorder)
        return;
    QObject::connect(
        recorder, &history::Recorder::Trouble, window,
        [window, &language](int problem, const QString& detail) {
            // The problem arrives as an int and is cast back to the enum. An unreachable server or
            // bad URL is worded as waiting; anything else as history not being kept.
            const auto kind = static_cast<history::Problem>(problem);
            const bool waiting = kind == history::Problem::ServerAway || kind == history::Problem::BadUrl;
            const QString why = history::DescribeProblem({kind, detail});
            klt::Messages::ok(
                window, Tr(waiting ? historyTexts::kWaiting : historyTexts::kNotKept, language).arg(why),
                Tr(historyTexts::kTroubleTitle, language), QMessageBox::Warning);
        });
}

} // namespace klt
