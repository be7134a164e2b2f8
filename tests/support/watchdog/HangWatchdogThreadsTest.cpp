// The watchdog every test program holds (HangWatchdog.cpp): a test that
// hangs, run by this program again with a bound of a few seconds, ends the
// program within seconds of its bound, having printed its name and the stack
// of the thread it hangs in; and so it does when gdb, which holds the
// program stopped while it reads it, does not end, and when the program's
// threads block every signal.

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::test::TempDir;

[[gnu::noinline]] void waitsForeverInAThreadOfItsOwn()
{
    for (;;)
        ::pause();
}

// Each thread started after this inherits the blocked signals.
void blockEverySignal()
{
    sigset_t every;
    sigfillset(&every);
    ::pthread_sigmask(SIG_BLOCK, &every, nullptr);
}

// What the program said and how it ended, within `patience` (then its whole
// process group, gdb with it, is killed).
struct HungRun {
    std::string output;
    int status = 0;
    bool killed = false;
    bool reaped = false;
};

// Reads what is there to read within `wait`; false at the pipe's end.
bool readSome(int from, std::string& into, std::chrono::milliseconds wait)
{
    pollfd readable{from, POLLIN, 0};
    const int ready = ::poll(&readable, 1, int(wait.count()));
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char bytes[4096];
    const ssize_t count = ::read(from, bytes, sizeof bytes);
    if (count > 0)
        into.append(bytes, std::size_t(count));
    return count > 0 || (count < 0 && errno == EINTR);
}

// Runs the hung test `name` with a bound of 5 s. `searchFirst`, if given, is
// searched first in the PATH the hung program finds gdb in.
HungRun runHangingTest(const char* name, std::chrono::seconds patience, const std::string& searchFirst = {})
{
    HungRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return run;
    const std::string filter = std::string("--gtest_filter=HangWatchdog.") + name;
    const char* const argv[] = {"hang_watchdog_tests", filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    // Made before the fork: between a fork and an exec only what is safe
    // in a process of many threads runs.
    const char* const path = std::getenv("PATH");
    std::vector<std::string> environment{"KESTREL_TEST_BOUND_SECONDS=5",
                                         "PATH=" + (searchFirst.empty() ? "" : searchFirst + ":") + (path ? path : "")};
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry(*variable);
        if (entry.rfind("KESTREL_TEST_BOUND_SECONDS=", 0) != 0 && entry.rfind("PATH=", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::execve("/proc/self/exe", const_cast<char* const*>(argv), envp.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(ends[1]);
    const Clock::time_point giveUp = Clock::now() + patience;
    bool open = true;
    while (!run.reaped && !run.killed) {
        // Past the pipe's end, poll no longer waits: this loop must not spin.
        open = open && readSome(ends[0], run.output, std::chrono::milliseconds(100));
        if (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run.reaped = ::waitpid(child, &run.status, WNOHANG) == child;
        run.killed = !run.reaped && Clock::now() > giveUp;
    }
    // A child traced by a gdb that does not end is never reaped: its whole
    // group goes, and the reaping is bounded too.
    ::kill(-child, SIGKILL);
    const Clock::time_point reapBound = Clock::now() + std::chrono::seconds(10);
    while (!run.reaped && Clock::now() < reapBound) {
        open = open && readSome(ends[0], run.output, std::chrono::milliseconds(100));
        if (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run.reaped = ::waitpid(child, &run.status, WNOHANG) == child;
    }
    while (open && Clock::now() < reapBound && readSome(ends[0], run.output, std::chrono::milliseconds(100))) {
    }
    ::close(ends[0]);
    return run;
}

// A folder whose gdb prints the stacks as gdb does, hands them on (gdb keeps
// what it writes to a pipe until it ends or fills a block), then keeps the
// process stopped for ten minutes.
std::string gdbThatHoldsTheProgram(const TempDir& folder)
{
    const std::string real = "/usr/bin/gdb";
    const std::string script = folder.file("gdb");
    kestrel::test::write_file(script, "#!/bin/sh\nexec " + real + " \"$@\" -ex 'python import time; gdb.flush(); time.sleep(600)'\n");
    ::chmod(script.c_str(), 0755);
    return folder.path();
}

// `endedBy`: the signal the program ended by.
void expectEndedWithTheHungThreadsStack(const HungRun& run, const char* name, Clock::duration took, int endedBy = SIGABRT)
{
    ASSERT_FALSE(run.killed) << "the hung test was not ended by its bound:\n" << run.output;
    ASSERT_TRUE(run.reaped) << "the hung test could not be ended:\n" << run.output;
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == endedBy) << run.output;
    EXPECT_LT(took, std::chrono::seconds(40));
    EXPECT_NE(run.output.find(std::string("The test HangWatchdog.") + name + " ran past its bound of 5 s"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("waitsForeverInAThreadOfItsOwn"), std::string::npos)
        << "no stack of the hung thread:\n" << run.output;
}

} // namespace

// Run only by the tests below.
TEST(HangWatchdog, DISABLED_Hangs)
{
    std::thread(waitsForeverInAThreadOfItsOwn).join();
}

TEST(HangWatchdog, DISABLED_HangsWithEverySignalBlocked)
{
    blockEverySignal();
    std::thread(waitsForeverInAThreadOfItsOwn).join();
}

TEST(HangWatchdog, AHungTestPrintsWhereEachThreadIsAndAbortsWithinItsBound)
{
    const Clock::time_point started = Clock::now();
    const HungRun run = runHangingTest("DISABLED_Hangs", std::chrono::seconds(60));
    expectEndedWithTheHungThreadsStack(run, "DISABLED_Hangs", Clock::now() - started);
}

TEST(HangWatchdog, AHungTestWhoseThreadsBlockEverySignalIsStillPrintedAndEnded)
{
    const Clock::time_point started = Clock::now();
    const HungRun run = runHangingTest("DISABLED_HangsWithEverySignalBlocked", std::chrono::seconds(60));
    expectEndedWithTheHungThreadsStack(run, "DISABLED_HangsWithEverySignalBlocked", Clock::now() - started, SIGKILL);
    EXPECT_NE(run.output.find("did not take its abort"), std::string::npos) << run.output;
}

TEST(HangWatchdog, AGdbThatHoldsTheHungProgramStoppedIsEndedAndTheProgramStillAborts)
{
    if (::access("/usr/bin/gdb", X_OK) != 0)
        GTEST_SKIP() << "no gdb at /usr/bin/gdb";
    const TempDir folder;
    const Clock::time_point started = Clock::now();
    const HungRun run = runHangingTest("DISABLED_Hangs", std::chrono::seconds(60), gdbThatHoldsTheProgram(folder));
    expectEndedWithTheHungThreadsStack(run, "DISABLED_Hangs", Clock::now() - started);
    EXPECT_NE(run.output.find("(gdb did not end in time)"), std::string::npos) << run.output;
}
