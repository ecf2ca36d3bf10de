/*
 * Starts busy threads that each spin until stop() sets the shared flag or the deadline fixed at
 * construction passes; stop() and the destructor join them.
 */
#include "CpuLoad.h"

#include <algorithm>
#include <cstdint>

namespace klt::test {

CpuLoad::CpuLoad(unsigned threads, std::chrono::milliseconds maxDuration) {
    if (threads == 0)
        threads = 2 * std::max(1u, std::thread::hardware_concurrency()) + 2;
    const auto deadline = std::chrono::steady_clock::now() + maxDuration;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this, deadline] {
            // Pure computation, no sleeps: each thread wants a processor all the time.
            volatile std::uint64_t sink = 0;
            while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
                for (int spin = 0; spin < 10000; ++spin)
                    sink = sink + static_cast<std::uint64_t>(spin);
        });
    }
}

CpuLoad::~CpuLoad() {
    stop();
}

void CpuLoad::stop() {
    stop_ = true;
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

} // namespace klt::test
