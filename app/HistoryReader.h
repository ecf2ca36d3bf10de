#pragma once

#include "history/Record.h"
#include "history/Store.h"

#include <QMutex>
#include <QObject>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QThread;

namespace klt {

// Reads history records and checks the stations' chains on a thread of its own, with a Store
// of its own (a Store belongs to the thread that made it): a locked history file or a server
// that does not answer holds that thread, never the window's. The window asks with Ask() and
// AskCheck(); Done() and Checked() say a read or a check has ended, and Take() and TakeCheck()
// hand its result over. A read asked goes before a check asked, so that a filter never waits
// for a check that has not begun. Every member but the signals may be called from any thread.
class HistoryReader : public QObject {
    Q_OBJECT

public:
    struct Result {
        quint64 generation = 0;
        std::vector<history::Record> records;
        history::Status status;
    };
    struct Check {
        history::Verification verification;
        history::Status status;
    };

    explicit HistoryReader(history::Location location);
    ~HistoryReader() override;

    // The read to make next; it replaces one asked before that has not begun.
    void Ask(quint64 generation, const history::Filter& filter);
    // Forgets a read that has not begun.
    void Drop();
    // A check of every chain, once any read asked is made.
    void AskCheck();
    // Forgets whatever was asked and has not begun, the check too.
    void DropAll();
    // A read or a check has begun and not ended.
    bool Busy() const;
    std::optional<Result> Take();
    std::optional<Check> TakeCheck();

signals:
    void Done();
    void Checked();

private:
    void WorkAsked();

    history::Location location_;
    std::unique_ptr<history::Store> store_; // made and used on the reader's thread only
    mutable QMutex mutex_;
    std::optional<std::pair<quint64, history::Filter>> asked_;
    bool checkAsked_ = false;
    std::optional<Result> done_;
    std::optional<Check> checked_;
    bool busy_ = false;
};

// Takes over the thread of a reader whose window closed while it read: the thread ends, and is
// deleted, once that read has ended; the program's end waits for it a while.
void AdoptEndingReader(QThread* thread);

} // namespace klt
