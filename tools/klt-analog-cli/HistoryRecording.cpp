// The history for builds with Qt SQL: the station's own SQLite file, or a shared PostgreSQL
// named by --history or by the configurator's setting HistoryDatabase.
#include "Commands.h"
#include "History.h"
#include "HistoryListing.h"
#include "Interruption.h"
#include "SensorLink.h"

#include "Version.h"
#include "history/Export.h"
#include "history/ServerUrl.h"
#include "history/Store.h"
#include "history/Text.h"
#include "model/RegisterMap.h"
#include "settings/UserSettings.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <climits>
#include <sstream>
#include <streambuf>

namespace klt::cli {
namespace {

ActionTrace* current = nullptr;
// The history the running command records into; set while a command that changes a sensor runs.
history::Store* currentStore = nullptr;

// Passes everything on to the stream the user reads and keeps a copy for the record.
class CopyingBuffer : public std::streambuf {
public:
    CopyingBuffer(std::ostream& target, std::string& copy) : target_(target), copy_(copy) {}

protected:
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            target_.put(static_cast<char>(c));
            copy_ += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        target_.write(text, count);
        copy_.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override {
        target_.flush();
        return 0;
    }

private:
    std::ostream& target_;
    std::string& copy_;
};

std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto start = text.find_last_of('\n');
    std::string line = start == std::string::npos ? text : text.substr(start + 1);
    const std::string prefix = std::string(kProgramName) + ": ";
    if (line.starts_with(prefix))
        line.erase(0, prefix.size());
    return line;
}

history::Location WhereHistoryIs(const Invocation& invocation) {
    history::Location location;
    location.localFile = history::DefaultLocalFile();
    if (invocation.Has("--history")) {
        location.serverUrl = QString::fromStdString(invocation.Value("--history"));
    } else {
        // The station's setting, read where the configurator reads it, so that the tool and the
        // configurator keep one history.
        location.serverUrl = settings::HistoryDatabase(*settings::OpenUserSettings());
    }
    return location;
}

std::optional<history::Action> ActionOf(Command command) {
    switch (command) {
    case Command::Load:
        return history::Action::Load;
    case Command::Store:
        return history::Action::Store;
    case Command::Set:
        return history::Action::Set;
    default:
        return std::nullopt;
    }
}

void SayTrouble(const history::Status& status, const history::Location& where, std::ostream& err) {
    if (status.problem == history::Problem::Refused)
        err << kProgramName << ": history: " << history::DescribeProblem(status).toStdString() << " "
            << where.localFile.toStdString() << "; the records after it went on to the server\n";
    else if (status.problem == history::Problem::ServerAway || status.problem == history::Problem::BadUrl)
        err << kProgramName << ": history: " << history::DescribeProblem(status).toStdString()
            << "; the record waits in " << where.localFile.toStdString()
            << " and is sent once the server answers\n";
    else
        err << kProgramName << ": history is not kept: " << history::DescribeProblem(status).toStdString()
            << "\n";
}

} // namespace

ActionTrace* CurrentTrace() {
    return current;
}

void ActionTrace::Reached(SensorLink& link) {
    reached = true;
    port = link.Name();
    if (link.Com().DeviceIdentity.valid)
        firmware = link.Com().DeviceIdentity.value;
}

bool ReadBefore(SensorLink& link, ActionTrace& trace, std::ostream& err) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        auto& cell = cells[static_cast<std::size_t>(reg)];
        if (StopRequested())
            return false;
        if (!link.Com().ReadRegister(static_cast<std::uint8_t>(reg), cell)) {
            // The command goes on: the record is not the command's to stop. But a record
            // without its "before" is said, not left to be found out.
            err << kProgramName << ": history: " << link.SensorText() << " did not give register " << reg
                << " for the record; it is kept without the registers before\n";
            return false;
        }
        cell.valid = true;
    }
    trace.before = cells;
    return true;
}

namespace {

std::string ProgramName() {
    return std::string(kProgramName) + " " + KLT_FILE_VERSION;
}

// The record as the trace describes it so far; the outcome and message come at the end.
history::Record RecordOf(const ActionTrace& trace, history::Action action) {
    history::Record record;
    record.action = action;
    record.port = history::StorableText(trace.port);
    record.firmware = trace.firmware;
    if (trace.before)
        record.before = history::RegistersOf(*trace.before);
    if (trace.after)
        record.after = history::RegistersOf(*trace.after);
    if (record.after)
        record.factoryNumber = (*record.after)[FactoryNumberReg];
    else if (record.before)
        record.factoryNumber = (*record.before)[FactoryNumberReg];
    if (!trace.filePath.empty()) {
        record.fileName = history::StorableText(history::FileNameOf(trace.filePath));
        record.fileSha256 = history::FileSha256(QString::fromStdString(trace.filePath));
    }
    record.comment = history::StorableText(trace.comment);
    return record;
}

// A password on the command line is in the process list for every user of the computer.
void WarnOfPassword(const Invocation& invocation, std::ostream& err) {
    if (invocation.Has("--history") &&
        history::UrlHasPassword(QString::fromStdString(invocation.Value("--history"))))
        err << kProgramName
            << ": warning: the password in --history can be read by every user of this computer in the "
               "process list; give it in the password file ~/.pgpass (or the file PGPASSFILE names) or in "
               "PGPASSWORD instead\n";
}

// Records that a program before this one opened and could not close (killed, crashed, the
// power lost) are closed first, so that no change to a sensor goes unrecorded; each is told.
void TellClosed(const history::Record& record, std::ostream& err) {
    err << kProgramName << ": history: a record left open by a program that ended before its action did is "
        << "closed as interrupted, outcome unknown: " << history::ActionName(record.action)
        << " of the sensor "
        << (record.factoryNumber ? std::to_string(*record.factoryNumber) : std::string("?")) << " on "
        << record.port << ", begun " << record.timeUtc << " by " << record.user << "@" << record.station
        << (record.after ? "; what the sensor held when this command read it is kept as its after" : "")
        << "\n";
}

// Records that a program before this one opened and could not close (killed, crashed, the
// power lost) are closed first, so that no change to a sensor goes unrecorded; each is told.
void CloseLeftOpen(history::Store& store, std::ostream& err) {
    history::Status status;
    for (const history::Record& record : store.CloseLeftOpen(status))
        TellClosed(record, err);
}

// The same for a command that reads the sensor before it writes: a record of the same sensor
// on the same port gets what the sensor holds now as its after, the best that can be known of
// how the interrupted action ended.
void CloseLeftOpen(history::Store& store, std::vector<history::Record> left, const ActionTrace& trace,
                   std::ostream& err) {
    const auto now = trace.before ? history::RegistersOf(*trace.before) : std::nullopt;
    for (history::Record& record : left) {
        if (now && record.port == history::StorableText(trace.port) &&
            record.factoryNumber == (*now)[FactoryNumberReg]) {
            record.after = now;
            record.message += "; the sensor's registers when it was next read are kept as after";
        }
        record.message = history::StorableText(record.message);
        store.Append(record);
        TellClosed(record, err);
    }
}

std::optional<history::Action> runningAction;

} // namespace

void CloseLeftOpenRecords(const Invocation& invocation, std::ostream& err) {
    const history::Location where = WhereHistoryIs(invocation);
    if (!QFileInfo::exists(where.localFile))
        return;
    history::Store store(where);
    CloseLeftOpen(store, err);
}

bool BeforeFirstChange() {
    if (StopRequested())
        return false;
    if (!current || !currentStore || !runningAction || !current->openId.empty())
        return true;
    // Opened before the frame goes out, so that a tool killed after the sensor took the
    // frame still leaves a record of it. The sensor work does not wait for a history that
    // cannot be kept: the record is then written at the end, as far as that goes.
    history::Record record = RecordOf(*current, *runningAction);
    history::Stamp(record, QString::fromStdString(ProgramName()));
    if (currentStore->Open(record).ok())
        current->openId = record.id;
    return true;
}

ExitCode RunRecorded(const Invocation& invocation, std::ostream& out, std::ostream& err,
                     ExitCode (*run)(const Invocation&, std::ostream&, std::ostream&)) {
    const auto action = ActionOf(invocation.entry->command);
    WarnOfPassword(invocation, err);
    const history::Location where = WhereHistoryIs(invocation);
    history::Store store(where);
    history::Status found;
    std::vector<history::Record> left = store.LeftOpen(found);

    ActionTrace trace;
    std::string said, complained;
    CopyingBuffer outCopy(out, said), errCopy(err, complained);
    std::ostream teeOut(&outCopy), teeErr(&errCopy);
    ExitCode code;
    int signal = 0;
    {
        const StopOnSignals stop;
        current = &trace;
        currentStore = &store;
        runningAction = action;
        code = run(invocation, teeOut, teeErr);
        signal = StopSignal();
        current = nullptr;
        currentStore = nullptr;
        runningAction.reset();
    }
    teeOut.flush();
    teeErr.flush();
    CloseLeftOpen(store, std::move(left), trace, err);
    if (signal != 0)
        err << kProgramName << ": stopped by " << SignalName(signal) << "\n";
    const ExitCode ended = signal != 0 ? static_cast<ExitCode>(128 + signal) : code;
    if (!trace.reached || !action || code == ExitUsage)
        return ended;

    history::Record record = RecordOf(trace, *action);
    record.outcome = code == ExitSuccess   ? history::Outcome::Done
                     : signal != 0         ? history::Outcome::Interrupted
                     : code == ExitRefused ? history::Outcome::Refused
                                           : history::Outcome::Failed;
    record.message = LastLine(code == ExitSuccess ? said : complained);
    if (signal != 0)
        record.message = "stopped by " + std::string(SignalName(signal)) +
                         (record.message.empty() ? std::string() : ": " + record.message);
    record.message = history::StorableText(record.message);
    history::Stamp(record, QString::fromStdString(ProgramName()));
    // The record closes the one opened before the first change, under its id.
    if (!trace.openId.empty())
        record.id = trace.openId;
    if (const history::Status status = store.Append(record); !status.ok())
        SayTrouble(status, where, err);
    return ended;
}

namespace {

ExitCode ListHistory(history::Store& store, const Invocation& invocation, const history::Filter& filter,
                     std::ostream& out, std::ostream& err) {
    history::Status status;
    const std::vector<history::Record> records = store.Find(filter, status);
    if (!status.ok()) {
        if (status.problem != history::Problem::ServerAway && status.problem != history::Problem::BadUrl) {
            err << kProgramName << ": no history to show: " << history::DescribeProblem(status).toStdString()
                << "\n";
            return ExitRefused;
        }
        err << kProgramName << ": " << history::DescribeProblem(status).toStdString()
            << "; shown are the records of this station that wait for it\n";
    }
    if (invocation.Has("--json"))
        out << history::RecordsJson(records);
    else if (invocation.Has("--csv"))
        out << history::RecordsCsv(records);
    else
        out << PlainListing(records);
    return ExitSuccess;
}

// Exit 0 when every chain holds, 1 when a record was changed, removed or inserted, or the
// history could not be read (then nothing is proven).
ExitCode VerifyHistory(history::Store& store, std::ostream& out, std::ostream& err) {
    history::Status status;
    const history::Verification result = store.Verify(status);
    if (!status.ok()) {
        err << kProgramName
            << ": the history cannot be checked: " << history::DescribeProblem(status).toStdString() << "\n";
        return ExitRefused;
    }
    for (const history::ChainFinding& finding : result.findings)
        out << history::StorableText(finding.text) << "\n";
    out << "Checked " << result.records << (result.records == 1 ? " record" : " records") << " in "
        << result.chains << (result.chains == 1 ? " chain" : " chains");
    if (result.unchained > 0)
        out << " (" << result.unchained << " kept before records were chained, not checked)";
    if (result.ok())
        out << ": no record was changed, removed or inserted.\n";
    else
        out << ": " << result.findings.size()
            << (result.findings.size() == 1 ? " chain does not hold.\n" : " chains do not hold.\n");
    return result.ok() ? ExitSuccess : ExitRefused;
}

} // namespace

ExitCode RunHistory(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    history::Filter filter;
    if (invocation.Has("--factory-number")) {
        const auto number = ParseCount(invocation.Value("--factory-number"), 0, LONG_MAX);
        if (!number)
            return ReportUsageError("--factory-number needs a whole number", invocation.entry, err);
        filter.factoryNumber = *number;
    }
    if (invocation.Has("--since")) {
        const QString since = QString::fromStdString(invocation.Value("--since"));
        const bool day = since.size() == 10 && QDate::fromString(since, Qt::ISODate).isValid();
        if (!day && !QDateTime::fromString(since, Qt::ISODateWithMs).isValid())
            return ReportUsageError("--since needs a date (2026-05-17) or a UTC time (2026-05-17T14:03:00Z)",
                                    invocation.entry, err);
        filter.sinceUtc = since;
    }
    if (invocation.Has("--json") && invocation.Has("--csv"))
        return ReportUsageError("give --json or --csv, not both", invocation.entry, err);
    if (invocation.Has("--verify") && (invocation.Has("--json") || invocation.Has("--csv") ||
                                       invocation.Has("--factory-number") || invocation.Has("--since")))
        return ReportUsageError("--verify checks the whole history; give it alone", invocation.entry, err);

    WarnOfPassword(invocation, err);
    const history::Location where = WhereHistoryIs(invocation);
    history::Store store(where);
    CloseLeftOpen(store, err);
    // What waits from earlier commands goes first, so that the list is whole.
    if (const history::Status flushed = store.Flush(); flushed.problem == history::Problem::Refused)
        err << kProgramName << ": history: " << history::DescribeProblem(flushed).toStdString() << "\n";
    const ExitCode listed = invocation.Has("--verify") ? VerifyHistory(store, out, err)
                                                       : ListHistory(store, invocation, filter, out, err);
    // Whatever is not where the list came from is said, so that an empty list never hides it.
    if (const int waiting = store.Waiting(); waiting > 0)
        err << kProgramName << ": " << waiting << (waiting == 1 ? " record waits" : " records wait") << " in "
            << where.localFile.toStdString() << " for the history server\n";
    if (const int aside = store.SetAside(); aside > 0)
        err << kProgramName << ": " << aside << (aside == 1 ? " record was" : " records were")
            << " refused by the history server and " << (aside == 1 ? "is" : "are") << " set aside in "
            << where.localFile.toStdString() << "\n";
    return listed;
}

} // namespace klt::cli
