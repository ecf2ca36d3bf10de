// The history for builds with Qt SQL: the station's own SQLite file, or a shared PostgreSQL
// named by --history or by the configurator's setting HistoryDatabase.
#include "Commands.h"
#include "History.h"
#include "SensorLink.h"

#include "Version.h"
#include "history/Export.h"
#include "history/Store.h"
#include "model/RegisterMap.h"
#include "settings/UserSettings.h"

#include <QDate>
#include <QDateTime>

#include <climits>
#include <sstream>
#include <streambuf>

namespace klt::cli {
namespace {

ActionTrace* current = nullptr;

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
    if (status.problem == history::Problem::ServerAway || status.problem == history::Problem::BadUrl)
        err << kProgramName << ": history: " << history::DescribeProblem(status).toStdString()
            << "; the record waits in " << where.localFile.toStdString()
            << " and is sent once the server answers\n";
    else
        err << kProgramName << ": history is not kept: " << history::DescribeProblem(status).toStdString()
            << "\n";
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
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

bool ReadBefore(SensorLink& link, ActionTrace& trace) {
    ParameterImageCells cells{};
    for (int reg = 0; reg < kRegisterCount; ++reg) {
        auto& cell = cells[static_cast<std::size_t>(reg)];
        if (!link.Com().ReadRegister(static_cast<std::uint8_t>(reg), cell))
            return false;
        cell.valid = true;
    }
    trace.before = cells;
    return true;
}

ExitCode RunRecorded(const Invocation& invocation, std::ostream& out, std::ostream& err,
                     ExitCode (*run)(const Invocation&, std::ostream&, std::ostream&)) {
    ActionTrace trace;
    std::string said, complained;
    CopyingBuffer outCopy(out, said), errCopy(err, complained);
    std::ostream teeOut(&outCopy), teeErr(&errCopy);
    current = &trace;
    const ExitCode code = run(invocation, teeOut, teeErr);
    current = nullptr;
    teeOut.flush();
    teeErr.flush();
    const auto action = ActionOf(invocation.entry->command);
    if (!trace.reached || !action || code == ExitUsage)
        return code;

    history::Record record;
    record.action = *action;
    record.outcome = code == ExitSuccess   ? history::Outcome::Done
                     : code == ExitRefused ? history::Outcome::Refused
                                           : history::Outcome::Failed;
    record.message = LastLine(code == ExitSuccess ? said : complained);
    record.port = trace.port;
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
        const QString path = QString::fromStdString(trace.filePath);
        record.fileName = trace.filePath.substr(trace.filePath.find_last_of("/\\") + 1);
        record.fileSha256 = history::FileSha256(path);
    }
    record.comment = trace.comment;
    history::Stamp(record,
                   QStringLiteral("%1 %2").arg(QLatin1String(kProgramName.data(), kProgramName.size()),
                                               QStringLiteral(KLT_FILE_VERSION)));
    const history::Location where = WhereHistoryIs(invocation);
    history::Store store(where);
    if (const history::Status status = store.Append(record); !status.ok())
        SayTrouble(status, where, err);
    return code;
}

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

    const history::Location where = WhereHistoryIs(invocation);
    history::Store store(where);
    // What waits from earlier commands goes first, so that the list is whole.
    store.Flush();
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
    if (invocation.Has("--json")) {
        out << history::RecordsJson(records);
    } else if (invocation.Has("--csv")) {
        out << history::RecordsCsv(records);
    } else {
        for (const history::Record& r : records) {
            out << r.timeUtc << "  " << Padded(std::string(history::ActionName(r.action)), 15)
                << Padded(std::string(history::OutcomeName(r.outcome)), 8) << "factory "
                << Padded(r.factoryNumber ? std::to_string(*r.factoryNumber) : "?", 10) << " " << r.user
                << "@" << r.station << "  " << r.port;
            if (!r.fileName.empty())
                out << "  " << r.fileName;
            if (!r.message.empty())
                out << "  \"" << r.message << "\"";
            out << "\n";
        }
        if (records.empty())
            out << "No records.\n";
    }
    return ExitSuccess;
}

} // namespace klt::cli
