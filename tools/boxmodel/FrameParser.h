#pragma once

#include <cstdint>
#include <vector>

namespace klt::emu {

// One complete frame as the box received it.
struct Frame {
    enum class Kind { Write, Read };
    Kind kind = Kind::Read;
    std::uint8_t address = 0;
    std::int32_t value = 0; // writes only
    std::vector<std::uint8_t> bytes;
    double completeMs = 0.0; // when its last byte had arrived
};

// Bytes that never became part of a frame.
struct Discarded {
    std::vector<std::uint8_t> bytes;
    double atMs = 0.0; // when the last of them was given up
    std::size_t framesBefore = 0;
};

// Turns the byte stream from the PC into frames. The link always sends whole frames, but a
// box on a real line also sees noise, cut frames and bytes from a program that speaks
// something else, and must find the next frame after any of them: a frame starts with "W" or
// "R", has a fixed length and ends with CR; anything else is dropped one byte at a time until
// a frame lines up again. A frame that stalls for longer than the gap time is abandoned.
class FrameParser {
public:
    struct Output {
        std::vector<Frame> frames;
        std::vector<Discarded> discarded;
    };

    // The byte has completely arrived at atMs.
    void feed(std::uint8_t byte, double atMs, Output& out);
    void reset() { pending_.clear(); }

private:
    void discard(std::size_t count, double atMs, Output& out);

    std::vector<std::uint8_t> pending_;
    double lastByteMs_ = 0.0;
};

} // namespace klt::emu
