#pragma once

#include "history/Record.h"
#include "history/Store.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

class QTimer;

// Recording beside the window: the window hands each record over by a queued signal and
// goes on at once; a writer on a thread of its own, with database connections of its own,
// keeps it.
namespace klt::history {

// Lives on the recorder's thread; everything it does happens there.
class Writer : public QObject {
    Q_OBJECT

public:
    explicit Writer(Location location);
    ~Writer() override;

public slots:
    void Write(const klt::history::Record& record);
    // Sends what waits in the outbox; runs now and then while records wait.
    void Retry();
    // Closes what a program before this one left open (it was killed, crashed or lost its
    // power), as interrupted; runs once when the recorder starts.
    void CloseLeftOpen();

signals:
    // The first time a record was not kept, or waits for the server: why. Once per writer.
    void Trouble(int problem, const QString& detail);
    // A record was handed to the store, with what came of it (tests and the bench wait on it).
    void Handled(const QString& id, int problem);

private:
    Store& TheStore();

    Location location_;
    std::unique_ptr<Store> store_;
    QTimer* retry_ = nullptr;
    bool troubleTold_ = false;
};

// What the window knows of the sensor beside its registers.
struct SensorSeen {
    QString port;
    std::optional<std::int64_t> identity;
};

class Recorder : public QObject {
    Q_OBJECT

public:
    // Starts the writer's thread. The first recorder made is the one Record() reaches.
    Recorder(Location location, QString program, QObject* parent = nullptr);
    // Whatever was handed over is written before the thread ends.
    ~Recorder() override;

    static Recorder* Instance();

    // Opens the record of an action before its first change reaches the sensor: written into
    // the station's local history file, committed, before this returns. Callable from any
    // thread (each thread uses a database connection of its own), meant for the thread that
    // sends the frames. Returns the record's id, to hand to Record() when the action ends;
    // empty when no recorder runs or the file cannot take it (the sensor work goes on).
    static QString Open(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                        const QString& filePath = {}, const QString& comment = {});

    // The window's one call: one action on the sensor and what came of it. The factory number
    // is the one after the action (or before, when the after image holds no sensor). With the
    // id Open() gave, the record closes that open one. Returns at once; does nothing when no
    // recorder runs.
    static void Record(const SensorSeen& sensor, Action action, const ParameterImageCells& before,
                       const ParameterImageCells& after, Outcome outcome, const QString& message,
                       const QString& filePath = {}, const QString& comment = {}, const QString& openId = {});

    // Stamps the record (keeping an id it has) and hands it to the writer.
    void Submit(klt::history::Record record);
    Writer* TheWriter() const { return writer_; }
    const Location& Where() const { return location_; }

signals:
    void Queued(const klt::history::Record& record);
    // Why history is not being kept, or waits for the server; told once.
    void Trouble(int problem, const QString& detail);

private:
    // Open() reads these on other threads: they are set before the recorder is published and
    // never change.
    Location location_;
    QString program_;
    QThread thread_;
    Writer* writer_ = nullptr;
};

} // namespace klt::history

Q_DECLARE_METATYPE(klt::history::Record)
