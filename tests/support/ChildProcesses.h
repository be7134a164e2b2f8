#pragma once
// The processes a process has started that still run, found by one word of
// their command lines (their option, say), from what /proc says of them. A
// process that ends meanwhile is not one. A signal sent to one of them
// alone. And what one of them does now, as the kernel sees it, for a test
// that must tell a process that waits from one that is only slow.

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kestrel {
namespace test {

namespace child_processes_detail {

// What `path` holds, as much as could be read.
inline std::string read_all(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char bytes[4096];
    ssize_t count;
    while (fd >= 0 && (count = ::read(fd, bytes, sizeof bytes)) > 0)
        text.append(bytes, std::size_t(count));
    if (fd >= 0)
        ::close(fd);
    return text;
}

// The numbers of the threads of process `pid`.
inline std::vector<std::string> threads_of(pid_t pid)
{
    std::vector<std::string> threads;
    DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    while (const dirent* entry = tasks ? ::readdir(tasks) : nullptr)
        if (entry->d_name[0] != '.')
            threads.push_back(entry->d_name);
    if (tasks)
        ::closedir(tasks);
    return threads;
}

} // namespace child_processes_detail

// The ns the threads of process `pid` have run or waited for a processor
// (schedstat): time a process that merely waits for something does not
// gain, however busy the machine.
inline unsigned long long busy_ns(pid_t pid)
{
    using namespace child_processes_detail;
    unsigned long long busy = 0;
    for (const std::string& thread : threads_of(pid)) {
        unsigned long long running = 0, waiting = 0;
        const std::string stat = read_all("/proc/" + std::to_string(pid) + "/task/" + thread + "/schedstat");
        if (std::sscanf(stat.c_str(), "%llu %llu", &running, &waiting) == 2)
            busy += running + waiting;
    }
    return busy;
}

// One line a thread of process `pid`: its name, state, where it sleeps in
// the kernel and the call it is in ("running" outside one).
inline std::string what_threads_do(pid_t pid)
{
    using namespace child_processes_detail;
    std::string said;
    for (const std::string& thread : threads_of(pid)) {
        const std::string folder = "/proc/" + std::to_string(pid) + "/task/" + thread;
        const std::string stat = read_all(folder + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
            continue;
        std::string call = read_all(folder + "/syscall");
        call = call.substr(0, call.find(' '));
        if (!call.empty() && call.back() == '\n')
            call.pop_back();
        said += thread + " " + stat.substr(open, close - open + 1) + " " + stat[close + 2] + " wchan " +
                read_all(folder + "/wchan") + " call " + call + "\n";
    }
    return said;
}

inline std::vector<pid_t> children_running(pid_t parent, const std::string& word)
{
    using child_processes_detail::read_all;
    std::vector<pid_t> found;
    DIR* processes = ::opendir("/proc");
    while (const dirent* entry = processes ? ::readdir(processes) : nullptr) {
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (read_all(folder + "/status").find("\nPPid:\t" + std::to_string(parent) + "\n") != std::string::npos &&
            read_all(folder + "/cmdline").find(word + '\0') != std::string::npos)
            found.push_back(pid_t(std::stoi(entry->d_name)));
    }
    if (processes)
        ::closedir(processes);
    return found;
}

// Sends `signal` to the one process `pid`; false, sending nothing, for 0
// or a negative number (a process already reaped, whose QProcess says 0; a
// number never read; a failed start), which kill() would take as this
// process's whole group (the test runner with it) or every process there
// is.
inline bool signal_one(pid_t pid, int signal)
{
    return pid > 0 && ::kill(pid, signal) == 0;
}

} // namespace test
} // namespace kestrel
