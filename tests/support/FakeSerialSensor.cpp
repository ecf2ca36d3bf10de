#include "support/FakeSerial.h"

#include "tools/boxmodel/FrameParser.h"

namespace klt::test {

// The box model answers each frame it finds in the bytes of one write call. Each call gets a
// parser of its own because the link hands over one whole frame per call: left-over bytes of a
// scripted garbage write must not swallow the start of the next frame.
FakeSerial::Reply FakeSerial::modelAnswer(const Frame& frame) {
    emu::FrameParser parser;
    emu::FrameParser::Output parsed;
    for (const std::uint8_t byte : frame.bytes)
        parser.feed(byte, frame.atMs, parsed);

    Reply reply;
    for (const emu::Frame& boxFrame : parsed.frames)
        for (const emu::Reply& part : box_.handle(boxFrame, frame.atMs).replies)
            reply.chunks.push_back({part.delayMs, part.bytes});
    return reply;
}

std::vector<std::int32_t> FakeSerial::writtenValues(std::uint8_t address) const {
    std::vector<std::int32_t> values;
    for (const Frame& frame : frames_)
        if (frame.isWrite() && frame.address() == address)
            values.push_back(frame.value());
    return values;
}

} // namespace klt::test
