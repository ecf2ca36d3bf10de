/*
 * Rebuilds frames from bytes that arrive one at a time, keeping a pending buffer and the time of
 * the last byte between calls. feed first drops a partial frame that has stalled, then repeatedly
 * takes complete frames off the front of the buffer, throwing away bytes that cannot begin a frame
 * or whose expected CR is missing. Frames and dropped bytes go to the caller's Output in arrival
 * order, and discard records how many frames came before each run of dropped bytes.
 */
#include "tools/boxmodel/FrameParser.h"

#include "tools/boxmodel/EmulatorTiming.h"

#include <algorithm>

namespace klt::emu {

namespace {
// A length of zero marks a byte that cannot start a frame.
std::size_t frameLength(std::uint8_t first) {
    if (first == proto::W)
        return kWriteFrameBytes;
    if (first == proto::R)
        return kReadFrameBytes;
    return 0;
}
} // namespace

void FrameParser::discard(std::size_t count, double atMs, Output& out) {
    // Clamping means a count past the buffer drops only what is held, and zero records nothing.
    count = std::min(count, pending_.size());
    if (count == 0)
        return;
    // Neighbouring runs of dropped bytes read better in the log as one.
    if (!out.discarded.empty() && out.discarded.back().framesBefore == out.frames.size()) {
        // Extends the previous run only if no frame was produced after it; its time becomes the
        // latest drop time.
        auto& run = out.discarded.back();
        run.bytes.insert(run.bytes.end(), pending_.begin(),
                         pending_.begin() + static_cast<std::ptrdiff_t>(count));
        run.atMs = atMs;
    } else {
        out.discarded.push_back({{pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count)},
                                 atMs,
                                 out.frames.size()});
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

void FrameParser::feed(std::uint8_t byte, double atMs, Output& out) {
    // For bytes at 0 and 60 ms the 60 ms gap is over kFrameGapMs, so the old partial frame is
    // dropped, with its own last byte time, before the new byte is buffered.
    if (!pending_.empty() && atMs - lastByteMs_ > kFrameGapMs)
        discard(pending_.size(), lastByteMs_, out);
    lastByteMs_ = atMs;
    pending_.push_back(byte);

    while (!pending_.empty()) {
        const std::size_t length = frameLength(pending_.front());
        if (length == 0) {
            // Drops everything up to the next W or R, or the whole buffer if there is none.
            const auto start = std::find_if(pending_.begin(), pending_.end(),
                                            [](std::uint8_t b) { return frameLength(b) != 0; });
            discard(static_cast<std::size_t>(start - pending_.begin()), atMs, out);
            continue;
        }
        if (pending_.size() < length)
            return;
        // Dropping one byte instead of the whole length lets a W or R inside the bytes held start
        // the next attempt.
        if (pending_[length - 1] != proto::CR) {
            // Not a frame after all; the start byte may have been noise and the real frame
            // may begin inside what we hold.
            discard(1, atMs, out);
            continue;
        }
        Frame frame;
        frame.bytes.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
        frame.kind = length == kWriteFrameBytes ? Frame::Kind::Write : Frame::Kind::Read;
        frame.address = pending_[1];
        // The value is big-endian in bytes 2 to 5: 00 00 01 2C gives 300, and FF FF FF FF gives
        // -1.
        if (frame.kind == Frame::Kind::Write)
            frame.value = static_cast<std::int32_t>(
                std::uint32_t{pending_[2]} << 24 | std::uint32_t{pending_[3]} << 16 |
                std::uint32_t{pending_[4]} << 8 | std::uint32_t{pending_[5]});
        // The frame is complete at the time of the byte that finished it, which is the time the
        // reply delays are counted from.
        frame.completeMs = atMs;
        out.frames.push_back(std::move(frame));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    }
}

} // namespace klt::emu
