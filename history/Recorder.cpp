#include "history/Recorder.h"

#include "history/Text.h"
#include "model/RegisterMap.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadStorage>
#include <QTimer>

#include <atomic>
#include <map>

namespace klt::history {
namespace {

std::atomic<Recorder*> current = nullptr;

// The fields a record takes from the window's view of the sensor and the file.
klt::history::Record Described(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                               const QString& filePath, const QString& comment) {
    klt::history::Record record;
    record.port = sensor.port.toStdString();
    record.firmware = sensor.identity;
    record.action = action;
    record.comment = StorableText(comment.toStdString());
    record.before = RegistersOf(before);
    if (record.before)
        record.factoryNumber = (*record.before)[FactoryNumberReg];
    if (!filePath.isEmpty()) {
        // The name in the bytes the file system knows it by: under a locale other than UTF-8
        // they differ from the QString's UTF-8, and what is no UTF-8 then shows as \xNN.
#ifdef _WIN32
        record.fileName = StorableText(FileNameOf(filePath.toStdString()));
#else
        record.fileName = StorableText(FileNameOf(QFile::encodeName(filePath).toStdString()));
#endif
        // A parameter file is a few hundred bytes: hashing it here costs the window nothing
        // worth a thread, and the hash is of the file as it was used.
        record.fileSha256 = FileSha256(filePath);
    }
    return record;
}

// A store per thread and history file: a database connection belongs to the thread that
// opened it. The thread that sends the frames keeps its store until it ends; Qt deletes a
// thread's stores as the thread finishes, on that thread. Not a C++ thread_local: built with
// mingw-w64, thread-local variables live in emulated TLS, which a thread's end frees before
// their destructors run, so a thread_local std::map would be destroyed from freed memory.
using ThreadStores = std::map<QString, std::unique_ptr<Store>>;

ThreadStores& StoresOfThisThread() {
    static QThreadStorage<ThreadStores*> stores;
    if (!stores.hasLocalData())
        stores.setLocalData(new ThreadStores);
    return *stores.localData();
}

// While records wait for the server, it is asked again this often.
constexpr int kRetryMs = 30000;

} // namespace

Writer::Writer(Location location) : location_(std::move(location)) {}

Writer::~Writer() = default;

Store& Writer::TheStore() {
    // Made on first use, inside the writer's thread, so that its connections belong there.
    if (!store_)
        store_ = std::make_unique<Store>(location_);
    if (!retry_) {
        retry_ = new QTimer(this);
        retry_->setInterval(kRetryMs);
        connect(retry_, &QTimer::timeout, this, &Writer::Retry);
    }
    return *store_;
}

void Writer::Write(const klt::history::Record& record) {
    const Status status = TheStore().Append(record);
    if (!status.ok() && !troubleTold_) {
        troubleTold_ = true;
        emit Trouble(static_cast<int>(status.problem), status.detail);
    }
    if (status.problem == Problem::ServerAway && !retry_->isActive())
        retry_->start();
    emit Handled(QString::fromStdString(record.id), static_cast<int>(status.problem));
}

void Writer::CloseLeftOpen() {
    // Only a file that exists can hold open records; a first start makes none.
    if (!QFileInfo::exists(location_.localFile))
        return;
    Status status;
    TheStore().CloseLeftOpen(status);
    if (status.problem == Problem::ServerAway && !retry_->isActive())
        retry_->start();
}

void Writer::Retry() {
    if (TheStore().Flush().ok())
        retry_->stop();
}

Recorder::Recorder(Location location, QString program, QObject* parent)
    : QObject(parent), location_(std::move(location)), program_(std::move(program)) {
    qRegisterMetaType<klt::history::Record>();
    writer_ = new Writer(location_);
    writer_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, writer_, &QObject::deleteLater);
    connect(this, &Recorder::Queued, writer_, &Writer::Write, Qt::QueuedConnection);
    connect(writer_, &Writer::Trouble, this, &Recorder::Trouble, Qt::QueuedConnection);
    thread_.setObjectName(QStringLiteral("history writer"));
    thread_.start(QThread::LowPriority);
    QMetaObject::invokeMethod(writer_, &Writer::CloseLeftOpen, Qt::QueuedConnection);
    if (!current)
        current = this;
}

Recorder::~Recorder() {
    if (current == this)
        current = nullptr;
    // quit() is queued behind every record already handed over.
    QMetaObject::invokeMethod(
        writer_, [thread = &thread_] { thread->quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

Recorder* Recorder::Instance() {
    return current;
}

void Recorder::Submit(klt::history::Record record) {
    const std::string id = record.id;
    Stamp(record, program_);
    if (!id.empty())
        record.id = id;
    emit Queued(record);
}

QString Recorder::Open(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                       const QString& filePath, const QString& comment) {
    Recorder* recorder = current.load();
    if (!recorder)
        return {};
    klt::history::Record record = Described(sensor, action, before, filePath, comment);
    Stamp(record, recorder->program_);
    auto& store = StoresOfThisThread()[recorder->location_.localFile];
    if (!store)
        store = std::make_unique<Store>(recorder->location_);
    // When the file cannot take it, the writer says once why history is not kept; the action
    // goes on without its opened record and is recorded when it ends, as before.
    if (!store->Open(record).ok())
        return {};
    return QString::fromStdString(record.id);
}

void Recorder::Record(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                      const ParameterImageCells& after, Outcome outcome, const QString& message,
                      const QString& filePath, const QString& comment, const QString& openId) {
    Recorder* recorder = current.load();
    if (!recorder)
        return;
    klt::history::Record record = Described(sensor, action, before, filePath, comment);
    record.id = openId.toStdString();
    record.outcome = outcome;
    record.message = StorableText(message.toStdString());
    record.after = RegistersOf(after);
    if (record.after)
        record.factoryNumber = (*record.after)[FactoryNumberReg];
    recorder->Submit(std::move(record));
}

} // namespace klt::history
