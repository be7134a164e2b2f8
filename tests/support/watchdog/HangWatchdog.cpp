// Linked into every test program (tests/CMakeLists.txt): a test that runs
// past its bound prints every thread's stack on the standard error and
// aborts, so that a hang says where it is instead of being killed without a
// word by ctest's timeout (300 s for every test program here).
//
// Run by ctest, the bound counts from the program's start, as ctest's
// timeout does (a ctest test may run several tests in one program); run by
// hand, it counts from each test's start and from the end of the last one
// (the program's teardown). KESTREL_TEST_BOUND_SECONDS sets it (0: none);
// the stacks come from gdb, which this process lets attach to it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point programStart = Clock::now();

// Short of ctest's timeout by what gdb takes to print the stacks.
const long defaultBoundSeconds = 280;
const std::chrono::seconds gdbPatience(15);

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

void say(const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += std::size_t(written);
    }
}

// gdb attached to this process prints every thread's stack on the standard
// error; a gdb that does not end in its patience is killed (which lets the
// process go on).
void printEveryStack()
{
    // Where the kernel lets a debugger trace only its own children.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(::getpid());
    const char* const argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t gdb = 0;
    const int failed = ::posix_spawnp(&gdb, "gdb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        say("(gdb could not be started: no stacks)\n");
        return;
    }
    const Clock::time_point giveUp = Clock::now() + gdbPatience;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(gdb, &status, WNOHANG);
        if (ended == gdb || (ended < 0 && errno != EINTR))
            break;
        if (Clock::now() > giveUp) {
            say("(gdb did not end in time)\n");
            ::kill(gdb, SIGKILL);
            ::waitpid(gdb, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        say("(gdb is not installed: no stacks)\n");
}

// One thread, started with the first deadline, that waits for the
// deadline of the moment. Never freed: it outlives every static.
class Watchdog {
public:
    void arm(Clock::time_point deadline, const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline_ = deadline;
        what_ = what;
        if (!started_) {
            started_ = true;
            std::thread([this] { watch(); }).detach();
        }
        changed_.notify_one();
    }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline_ = Clock::time_point::max();
        changed_.notify_one();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (deadline_ == Clock::time_point::max() || Clock::now() < deadline_)
            if (deadline_ == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, deadline_);
        const std::string what = what_;
        lock.unlock();
        say("\n" + what + " ran past its bound of " + std::to_string(boundSeconds()) +
            " s (KESTREL_TEST_BOUND_SECONDS): every thread's stack follows, then the program aborts.\n");
        printEveryStack();
        std::abort();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::string what_;
    bool started_ = false;
};

// Held by a static pointer: GoogleTest deletes its listeners at exit, while
// the watchdog's thread may still wait.
Watchdog* const theWatchdog = new Watchdog;

class HangWatchdog : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        if (bound_.count() > 0 && fromStart_)
            watchdog_.arm(programStart + bound_, "The test program");
    }
    void OnTestStart(const testing::TestInfo& test) override
    {
        if (bound_.count() <= 0)
            return;
        const std::string name = std::string("The test ") + test.test_suite_name() + "." + test.name();
        watchdog_.arm(fromStart_ ? programStart + bound_ : Clock::now() + bound_, name);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (bound_.count() > 0 && !fromStart_)
            watchdog_.disarm();
    }
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (bound_.count() > 0)
            watchdog_.arm(fromStart_ ? programStart + bound_ : Clock::now() + bound_, "The test program's end");
    }

private:
    const std::chrono::seconds bound_{boundSeconds()};
    const bool fromStart_ = runByCtest();
    Watchdog& watchdog_ = *theWatchdog;
};

[[maybe_unused]] const bool watched = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog);
    return true;
}();

} // namespace
