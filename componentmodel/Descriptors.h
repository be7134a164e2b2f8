#pragma once
// Plain system calls that several pieces of the program make alike:
// closing a descriptor that may not be open, writing all of a message to a
// pipe or socket that may be full or gone, and giving a file or folder a
// name only where none stands. Any thread; no Qt, no allocation. Throw
// nothing.

#include <fcntl.h>

#include <chrono>
#include <cstddef>

namespace ComponentModel {

// Closes `fd` unless it is negative (never opened, or already given away).
void closeIfOpen(int fd);

// Writes all `size` bytes of `bytes` to `fd`, again after an interruption
// and, on a descriptor that does not wait (O_NONBLOCK), once it has room,
// up to `giveUp`: false when that passed first or the write failed (errno
// says why: EPIPE when the reader has gone).
bool writeAll(int fd, const void* bytes, std::size_t size,
              std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::time_point::max());

// Renames `from` to `to` only where nothing stands at `to`: 0, EEXIST
// where something does, or the errno. A file system that cannot rename
// without replacing gets a second name for a file, and for a folder a
// rename after a look. Relative names are taken in the folder open at
// `folder`.
int renameWithoutReplacing(const char* from, const char* to, int folder = AT_FDCWD);

} // namespace ComponentModel
