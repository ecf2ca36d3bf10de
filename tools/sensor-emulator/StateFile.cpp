/*
 * Reads and writes the sensor's persistent state as a text file: a header line, then "eeprom",
 * "factory" and "mac" lines of space-separated integers, with blank lines and '#' lines ignored.
 * parse reads back what format writes. load checks that the path is a regular file of bounded size
 * before parsing it, and save writes a temporary file, syncs it and renames it over the path. Two
 * flags set by load steer later saves: writable_ stops saving after an unusable path, and
 * keepDamaged_ moves an unparsable file aside to ".damaged" on the first save.
 */
#include "StateFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klt::emu {

namespace {

// parse requires the first line to equal this exactly, format number included, so any other first
// line is rejected as damaged.
constexpr const char* kHeader = "klt-sensor-emulator-state 1";
// Nobody keeps a state file of megabytes; refusing early keeps a wrong path from eating memory.
constexpr off_t kMaxFileBytes = 64 * 1024;

// Splits on any run of whitespace, so spacing and tabs inside a line do not matter.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The whole text must be one decimal value that fits in 32 bits: "12x", "" or a value out of range
// fail, and from_chars takes a leading '-' but not '+'.
bool toInt32(const std::string& text, std::int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// fields[0] is the key, so exactly count values must follow: a "mac" line needs three fields in
// all, and any extra value rejects the line.
bool parseValues(const std::vector<std::string>& fields, std::int32_t* values, std::size_t count) {
    if (fields.size() != count + 1)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!toInt32(fields[i + 1], values[i]))
            return false;
    return true;
}

} // namespace

std::string StateFile::format(const PersistentState& state) {
    std::ostringstream out;
    out << kHeader << '\n';
    out << "# EEPROM and factory copy of registers 0 to 41, then the MAC address (high, low)\n";
    out << "eeprom";
    for (const std::int32_t v : state.eeprom)
        out << ' ' << v;
    out << "\nfactory";
    for (const std::int32_t v : state.factory)
        out << ' ' << v;
    out << "\nmac " << state.macHigh << ' ' << state.macLow << '\n';
    return out.str();
}

bool StateFile::parse(const std::string& text, PersistentState& state, std::string& message) {
    std::istringstream in(text);
    std::string line;
    // getline removes the '\n' but not a '\r', so a file with CRLF line ends fails at the header.
    if (!std::getline(in, line) || line != kHeader) {
        message = "it does not start with \"" + std::string(kHeader) + "\"";
        return false;
    }
    // Filled separately and copied to state only at the end, so a failed parse leaves the caller's
    // state as it was.
    PersistentState parsed;
    std::set<std::string> seen;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        const auto fields = words(line);
        // Only the first word is checked, so an indented "# note" is a comment too.
        if (fields.empty() || fields.front().starts_with('#'))
            continue;
        const std::string& key = fields.front();
        bool good = false;
        if (key == "eeprom")
            good = parseValues(fields, parsed.eeprom.data(), parsed.eeprom.size());
        else if (key == "factory")
            good = parseValues(fields, parsed.factory.data(), parsed.factory.size());
        else if (key == "mac") {
            std::int32_t mac[2]{};
            good = parseValues(fields, mac, 2);
            parsed.macHigh = mac[0];
            parsed.macLow = mac[1];
        }
        // An unknown key leaves good false, and a key seen twice fails the insert; both reject the
        // file with the line number.
        if (!good || !seen.insert(key).second) {
            message = "line " + std::to_string(lineNumber) + " is not a valid entry";
            return false;
        }
    }
    // Each of the three lines must appear, so a file that lacks the MAC line is damaged even if
    // the rest parses.
    for (const char* key : {"eeprom", "factory", "mac"}) {
        if (!seen.count(key)) {
            message = std::string("the \"") + key + "\" line is missing";
            return false;
        }
    }
    state = parsed;
    return true;
}

StateFile::LoadResult StateFile::load(PersistentState& state, std::string& message) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: message and both flags stay unchanged and saving remains
        // allowed.
        if (errno == ENOENT)
            return LoadResult::Missing;
        message = std::strerror(errno);
        // Any other open failure, such as no permission, disables saving for this run.
        writable_ = false;
        return LoadResult::Damaged;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Never rename or replace something that is not our file (a folder, a device).
        message = "it is not a regular file; the state will not be saved";
        writable_ = false;
        return LoadResult::Damaged;
    }
    // Too large counts as damaged but still writable: the next save moves the file aside instead
    // of refusing.
    if (info.st_size > kMaxFileBytes) {
        ::close(fd);
        message = "it is far too large to be a state file";
        keepDamaged_ = true;
        return LoadResult::Damaged;
    }
    // Reads at most the size fstat reported; if the file shrank meanwhile, the string is cut to
    // what was actually read.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(done);
    // A file that cannot be parsed is kept: the first save renames it to ".damaged" before
    // writing.
    if (!parse(text, state, message)) {
        keepDamaged_ = true;
        return LoadResult::Damaged;
    }
    return LoadResult::Loaded;
}

bool StateFile::save(const PersistentState& state, std::string& message) {
    if (!writable_) {
        message = path_ + " is not a regular file; the state was not saved";
        return false;
    }
    if (keepDamaged_) {
        const std::string aside = path_ + ".damaged";
        // ENOENT is accepted because the damaged file may have been removed since load; an
        // existing ".damaged" file is replaced by the rename.
        if (std::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            message = "cannot keep the damaged " + path_ + " as " + aside + ": " + std::strerror(errno);
            return false;
        }
        // Cleared, so only the first save after load moves a file aside.
        keepDamaged_ = false;
    }
    const std::string temp = path_ + ".tmp";
    const std::string text = format(state);
    // O_TRUNC overwrites a ".tmp" left behind by an earlier run that stopped mid-save.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        message = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The data is synced to disk before the rename makes it the state file; a short write also
    // counts as failure.
    const bool written = done == text.size() && ::fsync(fd) == 0;
    // Kept before close(), which may change errno.
    const int writeErrno = errno;
    ::close(fd);
    if (!written || std::rename(temp.c_str(), path_.c_str()) != 0) {
        // Reports the write error if writing failed, otherwise the rename's error; the temporary
        // file is removed in both cases.
        message = "cannot write " + path_ + ": " + std::strerror(written ? errno : writeErrno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace klt::emu
