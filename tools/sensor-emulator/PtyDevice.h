#pragma once

#include <string>
#include <utility>

namespace klt::emu {

// The master side of a pseudo-terminal; clients open the slave side as their serial port.
class PtyDevice {
public:
    PtyDevice() = default;
    ~PtyDevice() { close(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool open(std::string& error);
    // Closing the master is what an unplugged adapter looks like to the client: its
    // descriptor fails and the slave device goes away.
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& slavePath() const { return slavePath_; }

    // True while no client has the slave open (after one closed it). The master then reports
    // a hang-up on every poll and cannot be waited on.
    bool clientGone() const;
    // Readable when somebody opens the slave; -1 where the system cannot tell.
    int openWatchFd() const { return watchFd_; }
    void drainOpenWatch();

private:
    int fd_ = -1;
    int watchFd_ = -1;
    std::string slavePath_;
};

// A symbolic link that always names the current slave, so that a client can re-open "the
// same port" by path after the device has been unplugged and plugged back in.
class DeviceLink {
public:
    explicit DeviceLink(std::string path) : path_(std::move(path)) {}

    // Refuses to replace anything that is not a symbolic link (a user's file, a real device).
    bool pointTo(const std::string& target, std::string& error);
    void remove();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace klt::emu
