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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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
// gdb holds this process stopped while it reads it, so only a process of its
// own can end a gdb that does not finish: coreutils' timeout. Ours is the
// backstop, should timeout itself not end.
const char gdbPatienceSeconds[] = "15";
const std::chrono::seconds backstopPatience(25);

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

// Ready before the bound comes: the signal handler that prints the stacks
// allocates nothing.
struct Bound {
    timer_t timer{};
    bool made = false;
    char message[1024] = {};
    char pid[32] = {};
    posix_spawn_file_actions_t toStandardError{};
};

// Never freed: the timer may fire as statics go.
Bound* const theBound = new Bound;

// A real-time signal no library here uses: the bound is a timer of the
// process, not a thread of its own, which a test that forks would copy in
// the middle of its work (a child left waiting on a lock that thread held).
int boundSignal() { return SIGRTMAX - 3; }

void say(const char* text)
{
    for (std::size_t done = 0, size = std::strlen(text); done < size;) {
        const ssize_t written = ::write(STDERR_FILENO, text + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += std::size_t(written);
    }
}

// gdb attached to this process prints every thread's stack on the standard
// error; a gdb that does not end in its patience is killed (which lets the
// process go on). It fetches no symbols from a debug info server: a test
// sends nothing off the machine, and such a fetch may take minutes.
void printEveryStack()
{
    // Where the kernel lets a debugger trace only its own children.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // --foreground keeps gdb in this process's group, where whoever ends
    // this process's group ends it too.
    const char* const argv[] = {"timeout", "--foreground", "-s", "KILL", gdbPatienceSeconds,
                                "gdb", "-p", theBound->pid, "-batch", "-nx",
                                "-iex", "set debuginfod enabled off", "-ex", "thread apply all bt", nullptr};
    pid_t printer = 0;
    if (::posix_spawnp(&printer, "timeout", &theBound->toStandardError, nullptr, const_cast<char* const*>(argv), environ)) {
        say("(gdb could not be started through timeout: no stacks)\n");
        return;
    }
    const Clock::time_point giveUp = Clock::now() + backstopPatience;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(printer, &status, WNOHANG);
        if (ended == printer || (ended < 0 && errno != EINTR))
            break;
        if (Clock::now() > giveUp) {
            ::kill(printer, SIGKILL);
            ::waitpid(printer, &status, 0);
            break;
        }
        const timespec pause{0, 100 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    // timeout says 124 for a command it ended, or 128 + 9 for one it killed.
    const bool killed = WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 128 + SIGKILL);
    if (killed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        say("(gdb did not end in time)\n");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        say("(gdb is not installed: no stacks)\n");
}

void onBound(int)
{
    say(theBound->message);
    printEveryStack();
    std::abort();
}

// The bound set to `deadline`, for the test or stage `what`.
void arm(Clock::time_point deadline, const std::string& what)
{
    Bound& bound = *theBound;
    if (!bound.made) {
        struct sigaction action {};
        action.sa_handler = onBound;
        sigemptyset(&action.sa_mask);
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = boundSignal();
        if (::sigaction(boundSignal(), &action, nullptr) != 0 || ::timer_create(CLOCK_MONOTONIC, &event, &bound.timer) != 0)
            return;
        posix_spawn_file_actions_init(&bound.toStandardError);
        posix_spawn_file_actions_adddup2(&bound.toStandardError, STDERR_FILENO, STDOUT_FILENO);
        std::snprintf(bound.pid, sizeof bound.pid, "%d", int(::getpid()));
        bound.made = true;
    }
    std::snprintf(bound.message, sizeof bound.message,
                  "\n%s ran past its bound of %ld s (KESTREL_TEST_BOUND_SECONDS): every thread's stack follows, then "
                  "the program aborts.\n",
                  what.c_str(), boundSeconds());
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    const long long nanoseconds = std::max<long long>(left.count(), 1);
    itimerspec when{};
    when.it_value.tv_sec = time_t(nanoseconds / 1000000000);
    when.it_value.tv_nsec = long(nanoseconds % 1000000000);
    ::timer_settime(bound.timer, 0, &when, nullptr);
}

void disarm()
{
    if (theBound->made) {
        const itimerspec never{};
        ::timer_settime(theBound->timer, 0, &never, nullptr);
    }
}

class HangWatchdog : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        if (bound_.count() > 0 && fromStart_)
            arm(programStart + bound_, "The test program");
    }
    void OnTestStart(const testing::TestInfo& test) override
    {
        if (bound_.count() <= 0)
            return;
        const std::string name = std::string("The test ") + test.test_suite_name() + "." + test.name();
        arm(fromStart_ ? programStart + bound_ : Clock::now() + bound_, name);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (bound_.count() > 0 && !fromStart_)
            disarm();
    }
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (bound_.count() > 0)
            arm(fromStart_ ? programStart + bound_ : Clock::now() + bound_, "The test program's end");
    }

private:
    const std::chrono::seconds bound_{boundSeconds()};
    const bool fromStart_ = runByCtest();
};

[[maybe_unused]] const bool watched = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog);
    return true;
}();

} // namespace
