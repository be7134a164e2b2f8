/*
 * Each function loops or falls back over raw POSIX calls and keeps no state between calls.
 */
#include "componentmodel/Descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ComponentModel {

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool writeAll(int fd, const void* bytes, std::size_t size, std::chrono::steady_clock::time_point giveUp)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written > 0) {
            at += written;
            size -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written, or an error other than EAGAIN, fails at once; EAGAIN fails only once
        // giveUp has passed, and otherwise waits up to 50 ms for room.
        if (written == 0 || errno != EAGAIN || std::chrono::steady_clock::now() >= giveUp)
            return false;
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, 50);
    }
    return true;
}

int renameWithoutReplacing(const char* from, const char* to, int folder)
{
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only EINVAL or ENOSYS, from a kernel or file system without RENAME_NOREPLACE, lead to the
    // fallbacks.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::linkat(folder, from, folder, to, 0) == 0) {
        ::unlinkat(folder, from, 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat standing;
    // linkat refuses folders, so here anything standing at `to`, even a dangling link, counts as
    // taken before the plain rename.
    if (::fstatat(folder, to, &standing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

} // namespace ComponentModel
