/*
 * Test mounts on Linux: scoped_mount mounts and detaches, full_of_files fills a tiny tmpfs until
 * no file more fits, and hanging_share forks the share's server and talks to it in lines over a
 * socket pair. next_line buffers what the server writes and counts every "held ..." line, which
 * tell() skips while it waits for "ok" and held_within() waits for. The destructor closes the
 * server's input and, should it not end, kills it, aborts its FUSE connection (found from the
 * mount table, never from the share) and detaches the mount. returns_unhelped and answer_when_held
 * run watchdog threads that call answer() so a hung call cannot hang the test.
 */
#include "support/HangingShare.h"

#include "files/DTFileSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kestrel {
namespace test {

namespace {

// A mount point as mountinfo writes it: a space, a tab, a newline or a
// backslash as a backslash and three octal digits.
std::string unescaped(const std::string& word) {
    std::string plain;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // A backslash needs three more characters to be decoded: "a\040b" gives "a b" (octal 040
        // is 32, a space); a backslash near the end is kept as it is.
        if (word[i] == '\\' && word.size() - i > 3) {
            plain += static_cast<char>(std::strtol(word.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            plain += word[i];
        }
    }
    return plain;
}

// The device of the latest mount at `mount_point`, from the mount table:
// the share is not asked (only the folder the mount point lies in).
file_system_id device_mounted_at(const std::string& mount_point) {
    // Only the folder holding the mount point is resolved, so the hanging share itself is never
    // looked up: "share" has no slash and resolves "." (say "/tmp"), giving "/tmp/share".
    const std::size_t slash = mount_point.find_last_of('/');
    char* folder = ::realpath(slash == std::string::npos ? "." : mount_point.substr(0, slash + 1).c_str(), nullptr);
    if (!folder)
        return 0;
    // folder[1] is zero only for "/", which already ends in a slash: "/mnt" gives "/" + "mnt".
    const std::string wanted = std::string(folder) + (folder[1] ? "/" : "") + mount_point.substr(slash + 1);
    std::free(folder);
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    file_system_id found = 0;
    // Every line is read and the last match kept, so a later mount on the same point replaces an
    // earlier one; 0 when none matches.
    while (std::getline(mounts, line)) {
        std::istringstream words(line);
        // The classic locale keeps the numbers from being read with a locale's grouping.
        words.imbue(std::locale::classic());
        unsigned long long id = 0, parent = 0;
        unsigned major_number = 0, minor_number = 0;
        char colon = 0;
        std::string root, point;
        // The fields are the mount's id, its parent's, major:minor, the root within the file
        // system and the mount point.
        if ((words >> id >> parent >> major_number >> colon >> minor_number >> root >> point) && colon == ':' &&
            unescaped(point) == wanted)
            found = makedev(major_number, minor_number);
    }
    return found;
}

// The number of the FUSE connection mounted at `mount_point`, as
// /sys/fs/fuse/connections names it (the kernel's form of its device
// number), learnt without asking the share.
std::string fuse_connection(const std::string& mount_point) {
    const file_system_id device = device_mounted_at(mount_point);
    // Major shifted by 20 and or-ed with minor: major 0, minor 53 gives "53".
    return std::to_string((static_cast<unsigned long long>(major(device)) << 20) | minor(device));
}

// Whatever waits on the connection gets ENOTCONN at once.
void abort_connection(const std::string& connection) {
    // A failure to open or write is ignored: without the connection's folder there is nothing to
    // abort.
    const int abort = ::open(("/sys/fs/fuse/connections/" + connection + "/abort").c_str(), O_WRONLY | O_CLOEXEC);
    if (abort < 0)
        return;
    (void)!::write(abort, "1", 1);
    ::close(abort);
}

// Negative once the deadline has passed; callers treat zero or less as the end.
std::chrono::milliseconds left_until(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

} // namespace

scoped_mount::scoped_mount(const std::string& source, const std::string& target, const char* type,
                           unsigned long flags, const char* options)
    : target_(target) {
    // unavailable_ stays empty only on success, and the destructor detaches only then; MNT_DETACH
    // lets it go even while files on it are open.
    if (::mount(source.c_str(), target.c_str(), type, flags, options) != 0)
        unavailable_ = "cannot mount " + target + ": " + std::strerror(errno);
}

scoped_mount::~scoped_mount() {
    if (unavailable_.empty())
        ::umount2(target_.c_str(), MNT_DETACH);
}

full_of_files::full_of_files(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        unavailable_ = "cannot make " + folder + ": " + std::strerror(errno);
        return;
    }
    // nr_inodes=8 leaves room for only a few files, so the loop below soon fails.
    mount_ = std::make_unique<scoped_mount>("tmpfs", folder, "tmpfs", 0, "size=64k,nr_inodes=8,mode=0700");
    if (!mount_->unavailable().empty())
        return;
    for (int i = 0;; ++i) {
        const int fd = ::open((folder + "/filler-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            break;
        ::close(fd);
        // More than 101 files means the inode limit is not kept, and the folder cannot stand for a
        // full one.
        if (i == 100) {
            unavailable_ = folder + " gives files without end";
            break;
        }
    }
}

hanging_share::hanging_share(const std::string& source, const std::string& mount_point) : mount_point_(mount_point) {
    // A socket, not a pipe: a server gone makes a command fail, never
    // SIGPIPE the test.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("no socket for the share's server");
    server_ = ::fork();
    if (server_ < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::runtime_error("the share's server could not be started");
    }
    // The child's ends[1] becomes its standard input and output; dup2 drops close-on-exec from the
    // copies only, and 127 is the exit when the server cannot be run.
    if (server_ == 0) {
        ::dup2(ends[1], STDIN_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::execl(KESTREL_HANGING_SHARE, KESTREL_HANGING_SHARE, source.c_str(), mount_point.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    server_ends_ = ends[0];
    // Far above the slowest start on a loaded machine: a share missing
    // would skip the test.
    const std::string first = next_line(std::chrono::seconds(30));
    // The server's first line is "ready" or its own reason, kept as unavailable_.
    if (first != "ready")
        unavailable_ = first.empty() ? std::string("the share's server did not start") : first;
    else
        connection_ = fuse_connection(mount_point);
}

hanging_share::~hanging_share() {
    // Its standard input ending, the server answers what it holds,
    // unmounts and ends; one that does not is made to.
    ::shutdown(server_ends_, SHUT_WR);
    // Only a server that did not end is killed, reaped, its connection aborted and the mount
    // detached; one that ended unmounted itself.
    if (server_ > 0 && !ended_within(std::chrono::seconds(5))) {
        ::kill(server_, SIGKILL);
        ended_within(std::chrono::seconds(5));
        if (!connection_.empty())
            abort_connection(connection_);
        if (unavailable_.empty())
            ::umount2(mount_point_.c_str(), MNT_DETACH);
    }
    ::close(server_ends_);
}

// Reaps with WNOHANG every 20 ms at most, reading and dropping output so the server never blocks
// writing to a full socket.
bool hanging_share::ended_within(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (::waitpid(server_, nullptr, WNOHANG) == server_)
            return true;
        const auto left = left_until(deadline);
        if (left.count() <= 0)
            return false;
        pollfd wait{server_ends_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 20))) > 0) {
            char dropped[256];
            // At end-of-file poll would return at once, so the short sleep keeps the loop from
            // spinning.
            if (::read(server_ends_, dropped, sizeof dropped) <= 0) // gone: only the reaping is left
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void hanging_share::tell(const std::string& command) {
    // The lock keeps a watchdog's answer() and the test's command from interleaving lines or
    // taking each other's replies.
    const std::lock_guard<std::mutex> talking(talking_);
    const std::string line = command + "\n";
    if (::send(server_ends_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("the share's server is gone");
    for (;;) {
        const std::string heard = next_line(std::chrono::seconds(30));
        if (heard == "ok")
            return;
        // Any line but "ok" or "held ...", including the empty one of a timeout, means the command
        // failed.
        if (heard.compare(0, 5, "held ") != 0)
            throw std::runtime_error("the share's server did not take \"" + command + "\": " + heard);
    }
}

void hanging_share::hang(const std::string& kind) {
    // The time is stored before hanging_ is set, so a watchdog that sees hanging() reads a time no
    // later than the hang.
    last_hang_ = std::chrono::steady_clock::now().time_since_epoch().count();
    hanging_ = true;
    tell("hang " + kind);
}

std::chrono::steady_clock::time_point hanging_share::last_hang() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_hang_.load()));
}

void hanging_share::answer() {
    hanging_ = false;
    tell("answer");
}

bool hanging_share::held_within(std::chrono::milliseconds bound, int count) {
    const std::lock_guard<std::mutex> talking(talking_);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // held_ is reset whether or not the count was reached, so each call counts requests held after
    // the last one.
    while (held_ < count) {
        const auto left = left_until(deadline);
        if (left.count() <= 0 || next_line(left).empty())
            break;
    }
    const bool held = held_ >= count;
    held_ = 0;
    return held;
}

std::string hanging_share::next_line(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Whole lines are taken from heard_ first; a partial line stays for the next read.
        const std::size_t end = heard_.find('\n');
        if (end != std::string::npos) {
            const std::string line = heard_.substr(0, end);
            heard_.erase(0, end + 1);
            if (line.compare(0, 5, "held ") == 0)
                ++held_;
            return line;
        }
        const auto left = left_until(deadline);
        pollfd wait{server_ends_, POLLIN, 0};
        // Empty on timeout, on a poll error or, below, at end-of-file.
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            return std::string();
        char chunk[256];
        const ssize_t got = ::read(server_ends_, chunk, sizeof chunk);
        if (got <= 0)
            return std::string();
        heard_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool returns_unhelped(hanging_share& share, std::chrono::milliseconds bound, const std::function<void()>& call) {
    std::promise<void> returned;
    std::atomic<bool> helped{false};
    // Captures by reference; safe because the thread is joined before anything it uses goes.
    std::thread watchdog([&, done = returned.get_future()] {
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            // Until the share hangs nothing can wait for it: the call's own
            // work before (a video made on busy cores) is not timed.
            if (!share.hanging()) {
                if (done.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
                    return;
                continue;
            }
            // Time counts from the later of start and last hang: bound 500 ms with a hang 2 s
            // after start gives up at 2.5 s.
            const auto give_up = std::max(started, share.last_hang()) + bound;
            if (std::chrono::steady_clock::now() >= give_up) {
                helped = true;
                share.answer();
                return;
            }
            if (done.wait_until(give_up) == std::future_status::ready)
                return;
        }
    });
    call();
    returned.set_value();
    watchdog.join();
    // True only when the watchdog never had to answer for the call.
    return !helped;
}

answer_when_held::answer_when_held(hanging_share& share, std::function<bool()> held)
    : watchdog_([&share, held = std::move(held), done = finished_.get_future()] {
          // Checks every 100 ms until the destructor sets finished_, answering each time held() is
          // true, not only once.
          while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
              if (held())
                  share.answer();
      }) {}

answer_when_held::~answer_when_held() {
    finished_.set_value();
    watchdog_.join();
}

} // namespace test
} // namespace kestrel
