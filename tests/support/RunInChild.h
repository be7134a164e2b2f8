#pragma once
// Work a test does in a child process of its own: mounts or a user that
// must not reach the test's process, or a call that may never return. The
// child's exit status and a short report come back; a child that takes
// longer than three minutes is killed.

#include <sched.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace kestrel {
namespace test {

struct child_result {
    int status = -1; // the exit status; -1 when it died or was killed
    std::string report;
};

// Runs `body` in a child process, which returns its exit status and may
// write a short report; waits at most three minutes, then kills it.
inline child_result run_in_child(const std::function<int(std::string& report)>& body) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return {-1, "no pipe"};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return {-1, "no child process"};
    }
    if (child == 0) {
        std::string report; // far shorter than a pipe holds
        int status = 3;
        try {
            status = body(report);
        } catch (const std::exception& e) {
            report += std::string("the child failed: ") + e.what();
        }
        ::_exit(::write(ends[1], report.data(), report.size()) < 0 ? 2 : status);
    }
    ::close(ends[1]);
    child_result result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.report = "the child took longer than three minutes\n";
            break;
        }
        ::usleep(10000);
    }
    char bytes[4096];
    for (ssize_t length; (length = ::read(ends[0], bytes, sizeof bytes)) > 0;)
        result.report.append(bytes, static_cast<std::size_t>(length));
    ::close(ends[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Mounts of this child alone, which go when it ends.
inline bool mounts_of_its_own(std::string& report) {
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    report = std::string("cannot make mounts of its own: ") + std::strerror(errno);
    return false;
}

} // namespace test
} // namespace kestrel
