#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace klt {
class TAnalogCom;
}

namespace klt::test {

// The one allowance every test against the emulator gets on a busy machine. Behind a
// compiler or a busy loop, the kernel thread that passes a pseudo-terminal's bytes on can wait
// longer than the link waits for an answer, so an answer can be lost, and the one asked for
// again with it. The link then gives up as it must; the test may then poll once more or run
// the tool once more, and nothing else. Each such step is counted and said at once, and every
// program that started an emulator ends with the line
//
//     lost answers allowed: N
//
// which also goes, with the CTest test's name, into the file KLT_LOST_ANSWERS_LOG names, for
// the suite's summary (scripts/test.sh). Any other failure still fails the test, and no
// time-out is ever widened for it.
namespace lostAnswers {

// At most this many more polls or runs for one step: a line that loses every answer is a
// fault, not a busy machine.
inline constexpr int kMorePerStep = 3;

// Takes one more poll or run for `step`, because `why`; says so. False when the step has
// used up its allowance (`earlier` is how many it took before), and then it may not go on.
bool allowOneMore(int earlier, const QString& step, const QString& why);

// How many were allowed in this program so far.
int allowed();

// Said by every program that started an emulator, at its end.
void arm();

} // namespace lostAnswers

// Counts the answers a link asked for twice and still did not get. Set on the link while it
// is idle; the count is kept alive by the link's observer, which may outlive the counter.
class LostTwiceCounter {
public:
    void watch(TAnalogCom& com);
    int count() const { return *count_; }

private:
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace klt::test
