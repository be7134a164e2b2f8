// The bound watcher of a test program (started by HangWatchdog.cpp as the
// program starts): `kestrel_test_bound_watcher OWNER_PID CHANNEL_FD`.
//
// It takes the program's orders (WatchOrder.h) and, once a deadline passes,
// says what ran past its bound, prints every thread's stack of the program
// through gdb, and ends the program: SIGABRT, then SIGKILL for a program
// that does not take it. A process of its own ends a program whatever the
// program's threads do with their signals, and whether gdb ends or not: gdb
// stops only the program it reads. The watcher ends with the program.
//
// It is no child of the program: a program that reaps any child of its own
// (waitpid(-1)) would take the watcher's end for one of its own children.

#include "WatchOrder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using kestrel::test::WatchOrder;
using kestrel::test::WatcherHello;

const int gdbPatienceMs = 15000;
const int abortPatienceMs = 3000;

std::int64_t nowNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

// The program's end, readable as it ends (a zombie counts as ended).
class OwnerEnd {
public:
    explicit OwnerEnd(pid_t owner) : owner_(owner), fd_(int(::syscall(SYS_pidfd_open, owner, 0))) {}
    ~OwnerEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnerEnd(const OwnerEnd&) = delete;
    OwnerEnd& operator=(const OwnerEnd&) = delete;

    // Where the kernel has no process descriptors, the program is looked at
    // every `lookMs` instead.
    int fd() const { return fd_; }
    static const int lookMs = 200;

    bool ended() const
    {
        if (fd_ >= 0) {
            pollfd end{fd_, POLLIN, 0};
            return ::poll(&end, 1, 0) > 0;
        }
        return ::kill(owner_, 0) != 0 && errno == ESRCH;
    }
    // Whether the program ended within `ms`.
    bool waitFor(int ms) const
    {
        const std::int64_t until = nowNanoseconds() + std::int64_t(ms) * 1000000;
        while (!ended()) {
            if (nowNanoseconds() >= until)
                return false;
            const timespec pause{0, 50 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        return true;
    }

private:
    pid_t owner_;
    int fd_;
};

// gdb prints every thread's stack of `owner` on the standard error. It
// fetches no symbols from a debug info server: a test sends nothing off the
// machine, and such a fetch may take minutes. A gdb that does not end in its
// patience is killed, which lets the program go on.
void printEveryStack(pid_t owner)
{
    const std::string pid = std::to_string(owner);
    const char* const argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-iex", "set debuginfod enabled off",
                                "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t toStandardError;
    posix_spawn_file_actions_init(&toStandardError);
    posix_spawn_file_actions_adddup2(&toStandardError, STDERR_FILENO, STDOUT_FILENO);
    pid_t printer = 0;
    const int failed = ::posix_spawnp(&printer, "gdb", &toStandardError, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&toStandardError);
    if (failed) {
        say(failed == ENOENT ? "(gdb is not installed: no stacks)\n" : "(gdb could not be started: no stacks)\n");
        return;
    }
    const std::int64_t giveUp = nowNanoseconds() + std::int64_t(gdbPatienceMs) * 1000000;
    int status = 0;
    while (::waitpid(printer, &status, WNOHANG) == 0) {
        if (nowNanoseconds() > giveUp) {
            ::kill(printer, SIGKILL);
            ::waitpid(printer, &status, 0);
            say("(gdb did not end in time)\n");
            return;
        }
        const timespec pause{0, 100 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void endTheProgram(pid_t owner, const OwnerEnd& end, const char* what)
{
    say(what);
    printEveryStack(owner);
    // A gdb killed while it held the program may leave it stopped.
    ::kill(owner, SIGCONT);
    ::kill(owner, SIGABRT);
    if (!end.waitFor(abortPatienceMs)) {
        say("(the program did not take its abort, its signals blocked: it is killed)\n");
        ::kill(owner, SIGKILL);
    }
}

int watch(pid_t owner, int channel)
{
    const OwnerEnd end(owner);
    WatchOrder order;
    for (;;) {
        int waitMs = -1;
        if (order.deadlineNanoseconds > 0) {
            const std::int64_t left = order.deadlineNanoseconds - nowNanoseconds();
            if (left <= 0) {
                endTheProgram(owner, end, order.say);
                return 0;
            }
            waitMs = int(left / 1000000) + 1;
        }
        if (end.fd() < 0 && (waitMs < 0 || waitMs > OwnerEnd::lookMs))
            waitMs = OwnerEnd::lookMs;
        pollfd ready[2] = {{channel, POLLIN, 0}, {end.fd(), POLLIN, 0}};
        if (::poll(ready, 2, waitMs) < 0 && errno != EINTR)
            return 1;
        if (end.ended())
            return 0;
        if (ready[0].revents & POLLIN) {
            WatchOrder next;
            const ssize_t got = ::recv(channel, &next, sizeof next, 0);
            if (got == 0 || (got < 0 && errno != EINTR))
                return 0; // the program closed its end: it ended or exec'd
            if (got == ssize_t(sizeof next)) {
                next.say[sizeof next.say - 1] = '\0';
                order = next;
            }
        } else if (ready[0].revents & (POLLHUP | POLLERR)) {
            return 0;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        say("usage: kestrel_test_bound_watcher OWNER_PID CHANNEL_FD\n");
        return 2;
    }
    const pid_t owner = pid_t(std::atol(argv[1]));
    const int channel = std::atoi(argv[2]);
    const pid_t watcher = ::fork();
    if (watcher < 0)
        return 1;
    if (watcher > 0) {
        // The program reaps this process at once; the watcher goes on alone.
        const WatcherHello hello{watcher};
        return ::send(channel, &hello, sizeof hello, MSG_NOSIGNAL) == ssize_t(sizeof hello) ? 0 : 1;
    }
    return watch(owner, channel);
}
