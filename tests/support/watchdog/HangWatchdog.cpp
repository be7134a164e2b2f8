// Linked into every test program (tests/CMakeLists.txt): a test that runs
// past its bound has every thread's stack printed on the standard error and
// the program ended, so that a hang says where it is instead of being killed
// without a word by ctest's timeout (300 s for every test program here).
//
// Run by ctest, the bound counts from the program's start, as ctest's
// timeout does (a ctest test may run several tests in one program); run by
// hand, it counts from each test's start and from the end of the last one
// (the program's teardown). KESTREL_TEST_BOUND_SECONDS sets it (0: none).
//
// The bound is kept by a watcher process (BoundWatcher.cpp), started as the
// program starts, before any thread: it ends the program whatever the
// program's threads do with their signals, and prints the stacks through
// gdb, which it lets trace this process.

#include "WatchOrder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using kestrel::test::WatcherHello;
using kestrel::test::WatchOrder;

const std::int64_t nanosecondsPerSecond = 1000000000;

// Short of ctest's timeout by what gdb and the end take.
const long defaultBoundSeconds = 270;
// How long the watcher may take to say it is there.
const int watcherStartMs = 10000;

long boundSeconds()
{
    const char* text = std::getenv("KESTREL_TEST_BOUND_SECONDS");
    if (!text || !*text)
        return defaultBoundSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    return *end == '\0' && seconds >= 0 ? seconds : defaultBoundSeconds;
}

// Both are documented environment variables that ctest gives its tests.
bool runByCtest()
{
    return std::getenv("CTEST_INTERACTIVE_DEBUG_MODE") || std::getenv("DASHBOARD_TEST_FROM_CTEST");
}

std::int64_t nowNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

// This program's end of the socket to its watcher; -1 where there is none.
// Only this process gives orders: a child a test forks holds a copy.
struct WatcherLink {
    int channel = -1;
    pid_t owner = 0;
};

WatcherLink startWatcher()
{
    WatcherLink link;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0)
        return link;
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    const std::string owner = std::to_string(::getpid()), channel = std::to_string(ends[1]);
    const char* const argv[] = {KESTREL_BOUND_WATCHER, owner.c_str(), channel.c_str(), nullptr};
    pid_t starter = 0;
    const int failed = ::posix_spawn(&starter, KESTREL_BOUND_WATCHER, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    ::close(ends[1]);
    WatcherHello hello;
    pollfd answer{ends[0], POLLIN, 0};
    const bool started = !failed && ::poll(&answer, 1, watcherStartMs) > 0 &&
                         ::recv(ends[0], &hello, sizeof hello, 0) == ssize_t(sizeof hello);
    if (!failed) {
        if (!started)
            ::kill(starter, SIGKILL);
        while (::waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (!started) {
        std::fprintf(stderr, "(the test bound's watcher %s did not start: no bound)\n", KESTREL_BOUND_WATCHER);
        ::close(ends[0]);
        return link;
    }
    // Where the kernel lets a debugger trace only its own children.
    ::prctl(PR_SET_PTRACER, hello.watcherPid, 0, 0, 0);
    link.channel = ends[0];
    link.owner = ::getpid();
    return link;
}

const long theBoundSeconds = boundSeconds();
const std::int64_t programStart = nowNanoseconds();
// Before main, and so before any thread of the program.
const WatcherLink watcher = theBoundSeconds > 0 ? startWatcher() : WatcherLink{};

void order(std::int64_t deadline, const std::string& what)
{
    if (watcher.channel < 0 || ::getpid() != watcher.owner)
        return;
    WatchOrder next;
    next.deadlineNanoseconds = deadline;
    std::snprintf(next.say, sizeof next.say,
                  "\n%s ran past its bound of %ld s (KESTREL_TEST_BOUND_SECONDS): every thread's stack follows, then "
                  "the program is ended.\n",
                  what.c_str(), theBoundSeconds);
    while (::send(watcher.channel, &next, sizeof next, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

class HangWatchdog : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        if (fromStart_)
            order(programStart + bound_, "The test program");
    }
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::string name = std::string("The test ") + test.test_suite_name() + "." + test.name();
        order(fromStart_ ? programStart + bound_ : nowNanoseconds() + bound_, name);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (!fromStart_)
            order(0, {});
    }
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        order(fromStart_ ? programStart + bound_ : nowNanoseconds() + bound_, "The test program's end");
    }

private:
    const std::int64_t bound_ = std::int64_t(theBoundSeconds) * nanosecondsPerSecond;
    const bool fromStart_ = runByCtest();
};

[[maybe_unused]] const bool watched = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog);
    return true;
}();

} // namespace
