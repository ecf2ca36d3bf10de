#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace klt {

// Keeps the user's input away from every widget but one while the window waits for a request
// it cannot do without (a store, a download). Painting, timers and the window manager go on.
// Escape gives up the waiting when there is something to give up (an allowed widget); a key
// press or click kept away is told to held, so that it is not lost unseen.
class InputGate final : public QObject {
public:
    InputGate(QObject* allowed, std::function<void()> cancel, std::function<void()> held);
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsAllowed(QObject* watched) const;

    QPointer<QObject> allowed_;
    std::function<void()> cancel_;
    std::function<void()> held_;
};

} // namespace klt
