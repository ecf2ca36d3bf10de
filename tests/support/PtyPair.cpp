/*
 * Opens a pseudo-terminal: the test keeps the master side, and the code under test opens the slave
 * path as a serial port. The master is non-blocking, so write() and read() loop past EAGAIN and
 * wait in poll() for a bounded time. closeMaster() may run early to cut the link; the destructor
 * then finds master_ at -1 and closes nothing.
 */
#include "support/PtyPair.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace klt::test {

PtyPair::PtyPair() {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal; on
    // failure error_ holds the reason and isOpen() is false.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error_ = std::string("posix_openpt: ") + std::strerror(errno);
        return;
    }
    const char* name = nullptr;
    // The slave can only be opened after both grantpt and unlockpt succeed; if either fails, or
    // ptsname gives no name, the master is closed again.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || (name = ::ptsname(master_)) == nullptr) {
        error_ = std::string("pseudo-terminal setup: ") + std::strerror(errno);
        closeMaster();
        return;
    }
    slavePath_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    closeMaster();
}

bool PtyPair::write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        pollfd pfd{master_, POLLOUT, 0};
        // A full second without room to write counts as failure; each wait starts a new second.
        if (::poll(&pfd, 1, 1000) == 0)
            return false;
    }
    return true;
}

QByteArray PtyPair::read(int count, int timeoutMs) {
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < count) {
        char chunk[256];
        const ssize_t n =
            ::read(master_, chunk, std::min<size_t>(sizeof chunk, static_cast<size_t>(count - bytes.size())));
        if (n > 0) {
            bytes.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is end of file; any error other than EAGAIN ends the read with what was
        // gathered so far.
        if (n == 0 || errno != EAGAIN)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{master_, POLLIN, 0};
        // The +1 covers the fraction that duration_cast dropped: 5.6 ms left becomes 5, and poll
        // waits 6.
        if (::poll(&pfd, 1, static_cast<int>(left.count()) + 1) == 0)
            break;
    }
    return bytes;
}

void PtyPair::closeMaster() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

} // namespace klt::test
