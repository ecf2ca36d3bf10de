#include "PtyDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace klt::emu {

bool PtyDevice::open(std::string& error) {
    close();
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        error = std::string("cannot prepare the pseudo-terminal: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Raw from the start: a slave left in its default cooked mode would echo our answers back
    // to us and turn CR into LF for any client that does not set up the line itself. On
    // Linux the master's settings are the slave's.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B4800);
        ::cfsetospeed(&tio, B4800);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fd_ = fd;
    slavePath_ = name;
#ifdef __linux__
    watchFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd_ >= 0 && ::inotify_add_watch(watchFd_, name, IN_OPEN) < 0) {
        ::close(watchFd_);
        watchFd_ = -1;
    }
#endif
    return true;
}

void PtyDevice::close() {
    if (fd_ >= 0)
        ::close(fd_);
    if (watchFd_ >= 0)
        ::close(watchFd_);
    fd_ = -1;
    watchFd_ = -1;
    slavePath_.clear();
}

bool PtyDevice::clientGone() const {
    pollfd probe{fd_, POLLIN, 0};
    return ::poll(&probe, 1, 0) >= 0 && (probe.revents & POLLHUP) && !(probe.revents & POLLIN);
}

void PtyDevice::drainOpenWatch() {
    if (watchFd_ < 0)
        return;
    char events[1024];
    while (::read(watchFd_, events, sizeof events) > 0) {
    }
}

bool DeviceLink::pointTo(const std::string& target, std::string& error) {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        error = path_ + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // A new link under a temporary name renamed over the old one: the path never names
    // nothing or something half made while the client might be opening it.
    const std::string temp = path_ + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0) {
        error = "cannot create the link " + path_ + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(temp.c_str(), path_.c_str()) != 0) {
        error = "cannot create the link " + path_ + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void DeviceLink::remove() {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        ::unlink(path_.c_str());
}

} // namespace klt::emu
