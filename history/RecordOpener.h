#pragma once

#include "history/Recorder.h"

#include <QObject>
#include <QThread>

// Opening records for threads Qt did not start (the production station's ports run on the
// standard library's threads). The history keeps a database connection per thread and closes
// it as a Qt thread finishes, which such a thread cannot tell it; so the record is opened on a
// Qt thread of its own here, while the asking thread waits, as its first write must follow the
// record anyway.
namespace klt::history {

class RecordOpener {
public:
    RecordOpener();
    ~RecordOpener();
    RecordOpener(const RecordOpener&) = delete;
    RecordOpener& operator=(const RecordOpener&) = delete;

    // Recorder::Open, from any thread but the opener's own.
    QString Open(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                 const QString& filePath = {}, const QString& comment = {});

private:
    QThread thread_;
    QObject context_;
};

} // namespace klt::history
