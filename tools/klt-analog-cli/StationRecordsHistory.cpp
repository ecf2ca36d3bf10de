// The station's records in the history: each port's thread opens its sensor's record before the
// first write, and the recorder's writer keeps the verdict, so that no port waits for the disk.
#include "StationRecords.h"

#include "Version.h"
#include "history/RecordOpener.h"
#include "history/Recorder.h"
#include "history/ServerUrl.h"
#include "history/Store.h"
#include "settings/UserSettings.h"

#include <QCoreApplication>

namespace klt::cli {
namespace {

// The history goes to the default local file and to a server: the one given with --history,
// otherwise the database named in the user's settings.
history::Location StationHistoryLocation(const Invocation& invocation) {
    history::Location location;
    location.localFile = history::DefaultLocalFile();
    if (invocation.Has("--history"))
        location.serverUrl = QString::fromStdString(invocation.Value("--history"));
    else
        location.serverUrl = settings::HistoryDatabase(*settings::OpenUserSettings());
    return location;
}

// A side the station never read becomes a default-made image, so the record can still be written.
ParameterImageCells CellsOrNone(const std::optional<ParameterImageCells>& cells) {
    return cells ? *cells : ParameterImageCells{};
}

// Opens records on the port threads through RecordOpener and hands each verdict to
// Recorder::Record for the recorder's writer.
class RecorderRecords : public StationRecords {
public:
    RecorderRecords(const Invocation& invocation, const station::BatchFile& file, const std::string& batchId)
        : file_(QString::fromStdString(file.path.string())),
          comment_(QStringLiteral("batch %1").arg(QString::fromStdString(batchId))) {
        // The recorder's writer runs an event loop of its own, which Qt allows only under an
        // application object; the tool has none otherwise.
        if (!QCoreApplication::instance())
            application_ = std::make_unique<QCoreApplication>(argc_, argv_);
        recorder_ = std::make_unique<history::Recorder>(
            StationHistoryLocation(invocation),
            QStringLiteral("%1 %2").arg(QLatin1String(kProgramName.data()), QLatin1String(KLT_FILE_VERSION)));
        opener_ = std::make_unique<history::RecordOpener>();
    }
    ~RecorderRecords() override {
        // The opener goes first, then the recorder, both before application_, which the members'
        // order destroys last.
        opener_.reset();
        // Whatever was handed over is written before the writer's thread ends.
        recorder_.reset();
    }

    // Runs on the port's thread; the id it returns comes back as unit.openId in Close.
    std::string Open(const station::UnitStart& unit) override {
        return opener_
            ->Open(Seen(unit.port, unit.firmware), history::Action::Production, unit.before, file_, comment_)
            .toStdString();
    }

    void Close(const station::UnitResult& unit) override {
        // Pass gives Done; a failure with the stop flag gives Interrupted; any other failure stays
        // Failed.
        history::Outcome outcome = history::Outcome::Failed;
        if (unit.verdict == station::Verdict::Pass)
            outcome = history::Outcome::Done;
        else if (unit.stopped)
            outcome = history::Outcome::Interrupted;
        const QString message = unit.verdict == station::Verdict::Pass
                                    ? QStringLiteral("PASS")
                                    : QStringLiteral("FAIL: %1").arg(QString::fromStdString(unit.reason));
        // unit.openId ties this verdict to the record that Open began for the same sensor.
        history::Recorder::Record(Seen(unit.port, unit.firmware), history::Action::Production,
                                  CellsOrNone(unit.before), CellsOrNone(unit.after), outcome, message, file_,
                                  comment_, QString::fromStdString(unit.openId));
    }

private:
    static history::SensorSeen Seen(const std::string& port, std::optional<std::int64_t> firmware) {
        return {QString::fromStdString(port), firmware};
    }

    int argc_ = 1;
    char name_[16] = "klt-analog-cli";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
    std::unique_ptr<history::Recorder> recorder_;
    std::unique_ptr<history::RecordOpener> opener_;
    QString file_;
    QString comment_;
};

} // namespace

std::unique_ptr<StationRecords> OpenStationRecords(const Invocation& invocation,
                                                   const station::BatchFile& file, const std::string& batchId,
                                                   std::ostream&) {
    // err goes unused: this build can keep a history for every command line.
    return std::make_unique<RecorderRecords>(invocation, file, batchId);
}

} // namespace klt::cli
