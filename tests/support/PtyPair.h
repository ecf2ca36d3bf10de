#pragma once

#include <QByteArray>

#include <string>

namespace klt::test {

// A pseudo-terminal that a test holds by its master side, standing in for the programmer
// box: the code under test opens slavePath() as if it were a serial port.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return master_ >= 0; }
    // Why opening failed, for the test's message.
    const std::string& error() const { return error_; }
    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // What the box sends: every byte, or false.
    bool write(const QByteArray& bytes);
    // What the box received: up to count bytes, waiting at most timeoutMs for them.
    QByteArray read(int count, int timeoutMs);
    // Unplugs the box: the slave path disappears and the link's reads fail.
    void closeMaster();

private:
    int master_ = -1;
    std::string slavePath_;
    std::string error_;
};

} // namespace klt::test
