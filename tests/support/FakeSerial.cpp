/*
 * Simulates a serial adapter on a virtual clock. Each written buffer is logged as a Frame, and its
 * answer is scheduled as timed byte arrivals in rx_. That answer comes from the reply queue, the
 * per-address scripts, the per-address rules or the box model, in that order. Reads take the bytes
 * that have arrived and move the clock to the last byte or the time-out; drains move it to the end
 * of the wire time. Handles carry a generation that unplug() raises, so every handle opened before
 * an unplug fails from then on.
 */
#include "support/FakeSerial.h"

#include "link/Protocol.h"

#include <algorithm>
#include <utility>

namespace klt::test {

// The handle TSerialCom holds. It forwards to the fake and dies with the device: after an
// unplug, or once the fake itself is gone, every call fails as on a vanished adapter.
class FakeSerial::Handle final : public SerialBackend {
public:
    Handle(FakeSerial* owner, int generation) : owner_(owner), generation_(generation) {}
    // Tells a fake still there that this handle is gone, so it leaves the list the fake's
    // destructor detaches and open() may hand out a new one.
    ~Handle() override {
        if (owner_)
            owner_->handleClosed(*this);
    }

    // A handle lives only while the device is present and its generation is current; plugging in
    // again does not revive it.
    bool alive() const { return owner_ && owner_->handleAlive(*this); }
    int generation() const { return generation_; }
    void detach() { owner_ = nullptr; }

    bool setQueueSizes(std::uint32_t, std::uint32_t) override { return alive(); }
    bool configureLine(std::uint32_t baud) override {
        if (!alive())
            return false;
        owner_->baud_ = baud;
        return true;
    }
    bool setTimeouts(std::uint32_t ms) override {
        if (!alive())
            return false;
        owner_->timeoutMs_ = ms;
        owner_->timeoutSettings_.push_back({owner_->clock_.nowMs(), ms});
        owner_->clock_.mark("timeouts " + std::to_string(ms));
        return true;
    }
    bool setRts(bool raised) override {
        if (!alive())
            return false;
        owner_->rtsChanges_.push_back({owner_->clock_.nowMs(), raised});
        owner_->clock_.mark(raised ? "rts on" : "rts off");
        return true;
    }
    bool read(std::uint8_t* buffer, std::size_t count, std::size_t& received) override {
        received = 0;
        // Even a dead handle reaches doRead, so the failed call lands in readCalls_; only a
        // detached handle skips the log.
        return owner_ && owner_->doRead(alive(), buffer, count, received);
    }
    // Never waits: time is the virtual clock's to move.
    bool readArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t) override {
        received = 0;
        return alive() && owner_->doReadArrived(buffer, count, received);
    }
    bool write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) override {
        written = 0;
        return alive() && owner_->doWrite(buffer, count, written);
    }
    bool drain() override {
        if (!alive())
            return false;
        owner_->doDrain();
        return true;
    }
    bool purge() override {
        if (!alive())
            return false;
        owner_->doPurge();
        return true;
    }
    LineErrors takeLineErrors() override {
        if (!owner_)
            return {};
        // Line errors are handed over once and reset, even on a dead handle.
        return std::exchange(owner_->pendingErrors_, LineErrors{});
    }

private:
    FakeSerial* owner_;
    int generation_;
};

// --- Frame

bool FakeSerial::Frame::isWrite() const {
    // A write frame is seven bytes (W, address, four value bytes, CR); a read frame is three (R,
    // address, CR).
    return bytes.size() == 7 && bytes[0] == proto::W && bytes[6] == proto::CR;
}

bool FakeSerial::Frame::isRead() const {
    return bytes.size() == 3 && bytes[0] == proto::R && bytes[2] == proto::CR;
}

std::uint8_t FakeSerial::Frame::address() const {
    return bytes.size() >= 2 ? bytes[1] : 0;
}

std::int32_t FakeSerial::Frame::value() const {
    if (!isWrite())
        return 0;
    // Big-endian: bytes 2 to 5 of 00 00 05 14 give 1300, and FF FF FF FF gives -1.
    return static_cast<std::int32_t>(std::uint32_t{bytes[2]} << 24 | std::uint32_t{bytes[3]} << 16 |
                                     std::uint32_t{bytes[4]} << 8 | std::uint32_t{bytes[5]});
}

// --- Reply

FakeSerial::Reply FakeSerial::Reply::none() {
    return {};
}

FakeSerial::Reply FakeSerial::Reply::ack(double delayMs) {
    return raw({proto::ACK, proto::CR}, delayMs);
}

FakeSerial::Reply FakeSerial::Reply::nak(std::uint8_t code, double delayMs) {
    return raw({proto::NAK, code, proto::CR}, delayMs);
}

FakeSerial::Reply FakeSerial::Reply::value(std::int32_t value, std::uint8_t closing, double delayMs) {
    const auto bits = static_cast<std::uint32_t>(value);
    // ACK, the four value bytes most significant first, then the caller's closing byte.
    return raw({proto::ACK, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits), closing},
               delayMs);
}

FakeSerial::Reply FakeSerial::Reply::raw(Bytes bytes, double delayMs) {
    Reply reply;
    reply.chunks.push_back({delayMs, std::move(bytes)});
    return reply;
}

// Returns a copy with one more chunk so replies can be chained; each chunk's delay counts from the
// end of the received frame, not from the chunk before.
FakeSerial::Reply FakeSerial::Reply::then(double delayMs, Bytes bytes) const {
    Reply reply = *this;
    reply.chunks.push_back({delayMs, std::move(bytes)});
    return reply;
}

// --- FakeSerial

FakeSerial::FakeSerial(VirtualClock& clock, Behaviour behaviour) : clock_(clock) {
    // Most tests start where the link stands once it has connected: box awake, writes allowed.
    box_.unlock();
    setBehaviour(behaviour);
}

FakeSerial::~FakeSerial() {
    // A link that outlives the fake must find a dead device, not freed memory.
    for (Handle* handle : handles_)
        handle->detach();
}

std::unique_ptr<SerialBackend> FakeSerial::open(const std::string& device) {
    // Fails on another name, an unplugged or busy device, or a current-generation handle still
    // open; a handle from before an unplug no longer blocks.
    if (device != kDevice || !present_ || busy_)
        return nullptr;
    if (openHandle_ && handleAlive(*openHandle_))
        return nullptr;
    auto handle = std::make_unique<Handle>(this, generation_);
    openHandle_ = handle.get();
    handles_.push_back(handle.get());
    ++opens_;
    clock_.mark("open");
    return handle;
}

void FakeSerial::queueReply(Reply reply) {
    replyQueue_.push_back(std::move(reply));
}

void FakeSerial::replyToRead(std::uint8_t address, Reply reply) {
    readReplies_[address].push_back(std::move(reply));
}

void FakeSerial::replyToWrite(std::uint8_t address, Reply reply) {
    writeReplies_[address].push_back(std::move(reply));
}

void FakeSerial::setRule(std::uint8_t address, Rule rule) {
    rules_[address] = rule;
}

void FakeSerial::clearRule(std::uint8_t address) {
    rules_.erase(address);
}

void FakeSerial::injectBytes(Bytes bytes, double delayMs) {
    Reply reply = Reply::raw(std::move(bytes), delayMs);
    schedule(reply, clock_.nowMs());
}

void FakeSerial::unplug() {
    present_ = false;
    // The new generation kills every handle opened before, and bytes still queued are lost.
    ++generation_;
    rx_.clear();
    clock_.mark("unplug");
}

void FakeSerial::plugIn() {
    present_ = true;
    clock_.mark("plug in");
}

void FakeSerial::failNextReads(int count, LineErrors errors) {
    // Sets, rather than adds to, the count of reads to fail; each failed read ORs these line
    // errors into the pending ones.
    failingReads_ = count;
    failErrors_ = errors;
}

std::vector<std::uint8_t> FakeSerial::frameAddresses() const {
    std::vector<std::uint8_t> addresses;
    addresses.reserve(frames_.size());
    for (const Frame& frame : frames_)
        addresses.push_back(frame.address());
    return addresses;
}

void FakeSerial::clearLogs() {
    frames_.clear();
    readCalls_.clear();
    timeoutSettings_.clear();
    rtsChanges_.clear();
    purges_ = 0;
    opens_ = 0;
    closes_ = 0;
}

bool FakeSerial::handleAlive(const Handle& handle) const {
    return present_ && handle.generation() == generation_;
}

bool FakeSerial::doRead(bool alive, std::uint8_t* buffer, std::size_t count, std::size_t& received) {
    received = 0;
    const double start = clock_.nowMs();
    if (!alive) {
        // A read on a dead handle is logged as failed and moves no time.
        readCalls_.push_back({start, count, 0, timeoutMs_, true});
        return false;
    }
    if (failingReads_ > 0) {
        --failingReads_;
        pendingErrors_.framing = pendingErrors_.framing || failErrors_.framing;
        pendingErrors_.parity = pendingErrors_.parity || failErrors_.parity;
        readCalls_.push_back({start, count, 0, timeoutMs_, true});
        return false;
    }
    // Interval and total time-out are the same value, so the total one always ends the read
    // first: the read ends at start + time-out unless the count is reached before.
    const double deadline = start + timeoutMs_;
    double last = start;
    // With time-out 100 at t=0 and 3 bytes wanted, bytes due at 2, 3 and 4 ms are returned with
    // the clock left at 4; only 2 bytes by 100 leave it at 100.
    while (received < count && !rx_.empty() && rx_.front().atMs <= deadline) {
        buffer[received++] = rx_.front().byte;
        last = std::max(last, rx_.front().atMs);
        rx_.pop_front();
    }
    moveClockTo(received == count ? last : deadline);
    readCalls_.push_back({start, count, received, timeoutMs_, false});
    return true;
}

bool FakeSerial::doReadArrived(std::uint8_t* buffer, std::size_t count, std::size_t& received) {
    const double now = clock_.nowMs();
    while (received < count && !rx_.empty() && rx_.front().atMs <= now) {
        buffer[received++] = rx_.front().byte;
        rx_.pop_front();
    }
    return true;
}

bool FakeSerial::doWrite(const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    // A write waits for the line to be free: at 9600 baud, two 7-byte writes at t=0 end near 7.29
    // and 14.58 ms. The clock itself is not moved here.
    const double start = std::max(clock_.nowMs(), txBusyUntil_);
    const double end = start + (wireTime_ ? static_cast<double>(count) * byteTimeMs() : 0.0);
    txBusyUntil_ = end;

    Frame frame{end, Bytes(buffer, buffer + count)};
    if (frame.isWrite())
        clock_.mark("W " + std::to_string(frame.address()));
    else if (frame.isRead())
        clock_.mark("R " + std::to_string(frame.address()));
    else
        clock_.mark("? " + std::to_string(count) + " bytes");
    schedule(answer(frame), end);
    frames_.push_back(std::move(frame));
    written = count;
    return true;
}

void FakeSerial::doDrain() {
    moveClockTo(txBusyUntil_);
    // A hold-off set for the next drain is added once, then reset to 0.
    clock_.advance(std::exchange(holdOffAfterDrainMs_, 0.0));
}

void FakeSerial::doPurge() {
    ++purges_;
    const double now = clock_.nowMs();
    // Bytes still on their way are not in the driver yet; a purge cannot touch them.
    std::erase_if(rx_, [now](const Arrival& arrival) { return arrival.atMs <= now; });
    clock_.mark("purge");
}

void FakeSerial::handleClosed(const Handle& handle) {
    // Called from a handle's destructor; a handle from before an unplug is dropped from the list
    // but leaves the current open handle and its bytes alone.
    std::erase(handles_, &handle);
    if (openHandle_ == &handle) {
        openHandle_ = nullptr;
        // What the driver held goes with the handle.
        rx_.clear();
    }
    ++closes_;
    clock_.mark("close");
}

FakeSerial::Reply FakeSerial::answer(const Frame& frame) {
    // Any buffer, whole frame or not, takes the next queued reply first; scripts and rules apply
    // only to whole read or write frames.
    if (!replyQueue_.empty()) {
        Reply reply = std::move(replyQueue_.front());
        replyQueue_.pop_front();
        return reply;
    }
    const bool wholeFrame = frame.isRead() || frame.isWrite();
    auto& scripted = frame.isRead() ? readReplies_ : writeReplies_;
    // Scripted replies for an address are used up one per frame, in order; an emptied script falls
    // through to the rule.
    if (auto it = scripted.find(frame.address()); wholeFrame && it != scripted.end() && !it->second.empty()) {
        Reply reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
    }
    if (auto it = rules_.find(frame.address()); wholeFrame && it != rules_.end()) {
        switch (it->second) {
        case Rule::Ack:
            return Reply::ack();
        case Rule::Nak:
            return Reply::nak();
        case Rule::Silent:
            return Reply::none();
        }
    }
    return modelAnswer(frame);
}

void FakeSerial::schedule(const Reply& reply, double frameEndMs) {
    const double byteTime = wireTime_ ? byteTimeMs() : 0.0;
    for (const Reply::Chunk& chunk : reply.chunks) {
        for (std::size_t i = 0; i < chunk.bytes.size(); ++i) {
            // Byte i of a chunk lands at frame end plus chunk delay plus (i+1) byte times: ACK CR
            // with delay 2 at 1 ms per byte lands at end+3 and end+4.
            const Arrival arrival{frameEndMs + chunk.delayMs + static_cast<double>(i + 1) * byteTime,
                                  chunk.bytes[i]};
            // upper_bound keeps rx_ sorted by time and puts a byte after any already due at the
            // same time, so bytes due together keep their order.
            const auto at = std::upper_bound(rx_.begin(), rx_.end(), arrival.atMs,
                                             [](double t, const Arrival& a) { return t < a.atMs; });
            rx_.insert(at, arrival);
        }
    }
}

double FakeSerial::byteTimeMs() const {
    // Ten bit times per byte, so 9600 baud gives about 1.04 ms; before configureLine the
    // protocol's baud is used.
    const std::uint32_t baud = baud_ != 0 ? baud_ : proto::kBaud;
    return 10.0 * 1000.0 / static_cast<double>(baud);
}

// Renders the clock's events as words that a test can compare with an expected sequence; marks
// appear as their note text.
std::vector<std::string> FakeSerial::timeline(const VirtualClock& clock) {
    std::vector<std::string> words;
    words.reserve(clock.events().size());
    for (const VirtualClock::Event& event : clock.events()) {
        switch (event.kind) {
        case VirtualClock::Kind::BusyWait:
            words.push_back("busy " + std::to_string(event.ms));
            break;
        case VirtualClock::Kind::Sleep:
            words.push_back("sleep " + std::to_string(event.ms));
            break;
        case VirtualClock::Kind::RaisePriority:
            words.push_back("raise");
            break;
        case VirtualClock::Kind::NormalPriority:
            words.push_back("normal");
            break;
        case VirtualClock::Kind::Mark:
            words.push_back(event.note);
            break;
        }
    }
    return words;
}

void FakeSerial::moveClockTo(double atMs) {
    const double now = clock_.nowMs();
    // Never moves the clock back: a target in the past is ignored.
    if (atMs > now)
        clock_.advance(atMs - now);
}

} // namespace klt::test
