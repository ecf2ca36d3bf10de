// Preloaded (LD_PRELOAD) into the real program by tests: writes a line for every raise and
// drop of RTS on a serial device into the file named by KLT_RTS_LOG, with the moment on the
// monotonic clock. A pseudo-terminal cannot carry RTS, so the emulator never sees the pulse
// that tells the box goodbye; the program's own call to the kernel is where it shows.

#include <sys/ioctl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    using Real = int (*)(int, unsigned long, ...);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    if ((request == TIOCMBIS || request == TIOCMBIC) && argument &&
        (*static_cast<const int*>(argument) & TIOCM_RTS)) {
        if (const char* path = std::getenv("KLT_RTS_LOG")) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            char line[64];
            const int length =
                std::snprintf(line, sizeof line, "%s %lld\n", request == TIOCMBIS ? "RTS+" : "RTS-",
                              static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
            const int out = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (out >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(out, line, static_cast<std::size_t>(length));
                ::close(out);
            }
        }
    }
    return real(fd, request, argument);
}
