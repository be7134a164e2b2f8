#pragma once
// Moments the machine kept a thread of the test waiting for a processor:
// a thread that asks to wake every millisecond notes each wake that came
// late. The sound ahead covers tens of milliseconds; where an ordinary
// thread of this process waited about as long at once (a stall, later
// than `lateBy`), the program's own threads (the sound's reader and pump)
// may have waited as long too, and a hole or a late sound there tells of
// the machine, not the player. Many short waits add up alike on the way
// of a sound through its threads and processes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Multimedia {
namespace test {

class MachineStalls {
public:
    using Clock = std::chrono::steady_clock;

    explicit MachineStalls(std::chrono::milliseconds lateBy) : lateBy_(lateBy), thread_([this] { watch(); }) {}
    ~MachineStalls()
    {
        stop_ = true;
        thread_.join();
    }
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    // Whether a stall touched [from, to).
    bool within(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(stalls_.begin(), stalls_.end(), [&](const Stall& s) {
            return s.to - s.from > std::chrono::milliseconds(1) + lateBy_ && s.from < to && s.to >= from;
        });
    }

    // How long, all late wakes in [from, to) together, the thread waited
    // past its millisecond.
    Clock::duration keptWaiting(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Clock::duration late{};
        for (const Stall& s : stalls_)
            if (s.from < to && s.to >= from)
                late += s.to - s.from - std::chrono::milliseconds(1);
        return late;
    }

private:
    struct Stall {
        Clock::time_point from, to;
    };

    void watch()
    {
        const auto step = std::chrono::milliseconds(1);
        while (!stop_) {
            const Clock::time_point asked = Clock::now();
            std::this_thread::sleep_for(step);
            const Clock::time_point woke = Clock::now();
            if (woke - asked > 2 * step) {
                std::lock_guard<std::mutex> lock(mutex_);
                stalls_.push_back(Stall{asked, woke});
            }
        }
    }

    const std::chrono::milliseconds lateBy_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Stall> stalls_;
    std::thread thread_; // last: starts once the rest is made
};

} // namespace test
} // namespace Multimedia
