#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace klt::test {

// CpuLoad: busy threads that keep every processor of the machine contended, so that a test
// can show that the link's timing holds on a loaded machine.
//
//     klt::test::CpuLoad load;                  // more busy threads than processors
//     ... exchanges against the emulator ...
//     load.stop();                              // or let it go out of scope
//
// The threads end by themselves after maxDuration, so a test that fails or hangs cannot leave
// the machine loaded for longer than that.
class CpuLoad {
public:
    // threads 0: twice the number of processors, plus two.
    explicit CpuLoad(unsigned threads = 0, std::chrono::milliseconds maxDuration = std::chrono::seconds(90));
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    void stop();
    std::size_t threadCount() const { return threads_.size(); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace klt::test
