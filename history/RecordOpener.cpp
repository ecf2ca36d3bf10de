#include "history/RecordOpener.h"

namespace klt::history {

RecordOpener::RecordOpener() {
    thread_.setObjectName(QStringLiteral("history opener"));
    context_.moveToThread(&thread_);
    thread_.start();
}

RecordOpener::~RecordOpener() {
    thread_.quit();
    thread_.wait();
}

QString RecordOpener::Open(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                           const QString& filePath, const QString& comment) {
    QString id;
    // The caller waits for the call, so the references stay valid while it runs.
    QMetaObject::invokeMethod(
        &context_, [&] { id = Recorder::Open(sensor, action, before, filePath, comment); },
        Qt::BlockingQueuedConnection);
    return id;
}

} // namespace klt::history
