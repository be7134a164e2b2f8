// The watchdog every test program holds (HangWatchdog.cpp): a test that
// hangs, run by this program again with a bound of a few seconds, ends the
// program by abort within seconds of its bound, having printed its name and
// the stack of the thread it hangs in.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[gnu::noinline]] void waitsForeverInAThreadOfItsOwn()
{
    for (;;)
        ::pause();
}

// What the program said and how it ended, within `patience` (then killed).
struct HungRun {
    std::string output;
    int status = 0;
    bool killed = false;
};

HungRun runHangingTest(std::chrono::seconds patience)
{
    HungRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return run;
    const char* const argv[] = {"hang_watchdog_tests", "--gtest_filter=HangWatchdog.DISABLED_Hangs",
                                "--gtest_also_run_disabled_tests", nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::setenv("KESTREL_TEST_BOUND_SECONDS", "5", 1);
        ::execv("/proc/self/exe", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(ends[1]);
    const Clock::time_point giveUp = Clock::now() + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        pollfd readable{ends[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&readable, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            run.killed = true;
            ::kill(child, SIGKILL);
            break;
        }
        char bytes[4096];
        const ssize_t count = ::read(ends[0], bytes, sizeof bytes);
        if (count <= 0)
            break;
        run.output.append(bytes, std::size_t(count));
    }
    ::close(ends[0]);
    // gdb, were it left, ends with its pipe; the program has then ended.
    ::waitpid(child, &run.status, 0);
    return run;
}

} // namespace

// Run only by the test below.
TEST(HangWatchdog, DISABLED_Hangs)
{
    std::thread(waitsForeverInAThreadOfItsOwn).join();
}

TEST(HangWatchdog, AHungTestPrintsWhereEachThreadIsAndAbortsWithinItsBound)
{
    const Clock::time_point started = Clock::now();
    const HungRun run = runHangingTest(std::chrono::seconds(60));
    ASSERT_FALSE(run.killed) << "the hung test was not ended by its bound:\n" << run.output;
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT) << run.output;
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(40));
    EXPECT_NE(run.output.find("The test HangWatchdog.DISABLED_Hangs ran past its bound of 5 s"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("waitsForeverInAThreadOfItsOwn"), std::string::npos)
        << "no stack of the hung thread:\n" << run.output;
}
