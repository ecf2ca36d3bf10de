// The link's handling of whatever comes back from the programmer box: answers of any length
// and content, early or late within their window, or none. The scripted port hands the
// input's replies out one per frame, so each exchange can be judged by the reply its own
// frame got: a read may only report the value its reply carried, a write may only count as
// accepted on exactly "06 0D" and as refused on a whole rejection, and every exchange leaves
// the usual time-outs behind.
//
// Input: four operations of two bytes each (what, and the address), then replies, each a
// length byte (0 to 15), a delay byte (0 to 95 ms after the frame, 0 to 45 ms with a wake-up
// among the operations) and that many bytes.
#include "link/AnalogCom.h"
#include "link/Protocol.h"
#include "support/LinkRig.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using klt::TAnalogCom;
using klt::test::FakeSerial;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kOperations = 4;
constexpr int kWakeUp = 2; // the operation number of WakeProgrammer

// A broken rule is a finding like a crash: say which, and stop.
void check(bool holds, int line, const char* rule) {
    if (holds)
        return;
    std::fprintf(stderr, "FuzzLinkReplies.cpp:%d: the link broke the rule %s\n", line, rule);
    std::abort();
}
#define CHECK(...) check((__VA_ARGS__), __LINE__, #__VA_ARGS__)

struct Fuzzed {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> operations;
    std::vector<Bytes> replies;
    std::vector<double> delaysMs;
};

Fuzzed parse(const std::uint8_t* data, std::size_t size) {
    Fuzzed fuzzed;
    std::size_t at = 0;
    bool wakeUp = false;
    for (std::size_t i = 0; i < kOperations && at + 1 < size; ++i, at += 2) {
        fuzzed.operations.emplace_back(data[at], data[at + 1]);
        wakeUp = wakeUp || data[at] % 5 == kWakeUp;
    }
    // A wake-up frame is listened to for 50 ms only. Whatever answers it later arrives during
    // the next exchange, and nothing on the line tells whose answer it is: no link can
    // attribute it. With a wake-up among the operations, replies come within that time.
    const int delays = wakeUp ? 46 : 96;
    while (at + 1 < size) {
        const std::size_t length = data[at] % 16;
        fuzzed.delaysMs.push_back(data[at + 1] % delays);
        at += 2;
        Bytes reply(data + at, data + std::min(size, at + length));
        at += reply.size();
        fuzzed.replies.push_back(reply);
    }
    return fuzzed;
}

// The reply the frame with this index got; empty for none.
const Bytes& replyOf(const std::vector<Bytes>& replies, std::size_t frame) {
    static const Bytes none;
    return frame < replies.size() ? replies[frame] : none;
}

std::int32_t valueIn(const Bytes& reply) {
    return static_cast<std::int32_t>(std::uint32_t{reply[1]} << 24 | std::uint32_t{reply[2]} << 16 |
                                     std::uint32_t{reply[3]} << 8 | std::uint32_t{reply[4]});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Fuzzed fuzzed = parse(data, size);
    klt::test::LinkRig rig(FakeSerial::Behaviour::Silent);
    CHECK(rig.opened);
    // Each reply arrives whole, at once: what a read or write takes in comes from one reply.
    for (std::size_t i = 0; i < fuzzed.replies.size(); ++i)
        rig.fake.queueReply(FakeSerial::Reply::raw(fuzzed.replies[i], fuzzed.delaysMs[i]));
    TAnalogCom& com = rig.com;

    for (const auto& [what, address] : fuzzed.operations) {
        const std::size_t before = rig.fake.frames().size();
        switch (what % 5) {
        case 0: {
            klt::RegisterCell cell{0x5A5A5A5A, false};
            const bool answered = com.ReadRegister(address, cell);
            const std::size_t frames = rig.fake.frames().size();
            CHECK(frames == before + 1 || frames == before + 2);
            const Bytes& reply = replyOf(fuzzed.replies, frames - 1);
            if (answered) {
                CHECK(reply.size() >= 6 && reply[0] == klt::proto::ACK && cell.valid &&
                      cell.value == valueIn(reply));
                CHECK(com.LastReadOutcome() == TAnalogCom::Outcome::Answered);
            } else if (com.LastReadOutcome() == TAnalogCom::Outcome::Refused) {
                // A refusal leaves what was known of the cell alone.
                CHECK(reply.size() == 3 && reply[0] == klt::proto::NAK && cell.value == 0x5A5A5A5A);
            }
            break;
        }
        case 1: {
            std::int32_t value = static_cast<std::int32_t>(address) * 257;
            const bool accepted = com.WriteRegister(address, value);
            const std::size_t frames = rig.fake.frames().size();
            CHECK(frames == before + 1 || frames == before + 2);
            const Bytes& reply = replyOf(fuzzed.replies, frames - 1);
            if (accepted)
                CHECK(reply == Bytes{klt::proto::ACK, klt::proto::CR});
            // Only a whole rejection of the first frame may be called a refusal: after a lost
            // answer the register may have been written.
            if (com.LastWriteOutcome() == TAnalogCom::Outcome::Refused)
                CHECK(frames == before + 1 && reply.size() == 3 && reply[0] == klt::proto::NAK);
            break;
        }
        case 2:
            com.WakeProgrammer();
            break;
        case 3:
            com.SetDacOutput(static_cast<std::uint8_t>(address % 2),
                             static_cast<std::uint16_t>(address * 131));
            break;
        default:
            com.ReadAll();
            break;
        }
        CHECK(rig.fake.currentTimeoutMs() == klt::proto::kTimeoutMs);
    }
    return 0;
}
