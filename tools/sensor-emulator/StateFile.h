#pragma once

#include "tools/boxmodel/SensorModel.h"

#include <string>
#include <utility>

namespace klt::emu {

// Keeps the sensor's EEPROM, factory copy and MAC address in a small text file across runs,
// so that a restart of the emulator behaves like a power cycle of the sensor.
class StateFile {
public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}

    enum class LoadResult { Loaded, Missing, Damaged };
    // On Damaged, message says what is wrong and state is left as it was.
    LoadResult load(PersistentState& state, std::string& message);
    // Written to a temporary file and renamed over the old one, so that a crash or a full
    // disk never leaves half a state behind. A file found damaged at start is kept beside
    // the new one (".damaged") rather than overwritten. False with a message on failure.
    bool save(const PersistentState& state, std::string& message);

    const std::string& path() const { return path_; }

    // The text form, exposed for the file's own round trip.
    static std::string format(const PersistentState& state);
    static bool parse(const std::string& text, PersistentState& state, std::string& message);

private:
    std::string path_;
    bool keepDamaged_ = false;
    bool writable_ = true;
};

} // namespace klt::emu
