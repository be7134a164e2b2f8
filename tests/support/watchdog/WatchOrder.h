#pragma once
// What a test program tells its bound watcher (BoundWatcher.cpp) over their
// socket, one packet an order: the moment on CLOCK_MONOTONIC past which the
// program is ended, and what is then said. A later order replaces the one
// before; a deadline of 0 disarms.

#include <cstdint>

namespace kestrel {
namespace test {

struct WatchOrder {
    std::int64_t deadlineNanoseconds = 0;
    char say[1024] = {};
};

// The watcher's first packet to the program: its process id, which the
// program lets trace it (for gdb, which the watcher starts).
struct WatcherHello {
    std::int32_t watcherPid = 0;
};

} // namespace test
} // namespace kestrel
