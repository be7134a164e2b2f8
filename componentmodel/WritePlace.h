#pragma once
// Where a write of a file of the user's lands, and whether it may land
// there. A file kept behind a link is written where the chain of links
// ends, and the links stay: each link is read, a relative one taken from
// its own folder, for at most 40 links (a loop is refused). The end of the
// chain is written only where a regular file stands, or nothing and its
// folder exists (a link to a file not made yet makes it). A folder, a
// device, a named pipe or a socket there is never opened for writing nor
// replaced: removing /dev/null to put a file there, or opening a named pipe
// that waits for a reader for good, is no store.
// A run as root (sudo over the user's home) follows another's link only
// where the link's owner also owns what it leads to, or the folder a file
// not made yet would be made in, as the system follows links in shared
// folders: a user's link never brings root's write, read or copy to a file
// of root's.
//
// Any thread; looks at the disk without opening anything. Throws nothing.

#include <QString>

namespace ComponentModel {

struct WritePlace {
    // The end of the chain of links (the path itself where it is no link):
    // the file to write, or the last one looked at where it was refused.
    QString file;
    // 0 where the file may be written; else why not: EISDIR for a folder,
    // EINVAL for another kind that is no regular file, ELOOP for a loop of
    // links (or one too long), ENOENT (ENOTDIR) where the folder of a file
    // not made yet is missing (is a file), else what looking failed with.
    int error = 0;
    // Whether the path given is a link.
    bool link = false;
    // Refused (EPERM) as a link of another's, followed by root, that leads
    // to what its owner does not own; `file` is where it leads.
    bool foreignLink = false;
    // What stands at `file` (stat's st_mode), 0 for nothing.
    unsigned mode = 0;
};

// Where a write of the file at `path` lands. The path's own folder may
// be missing: the caller makes it or fails there (ENOENT).
WritePlace writePlace(const QString& path);

} // namespace ComponentModel
