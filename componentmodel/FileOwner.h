#pragma once
// Whose a file the program writes among the user's files is. A run as root
// over the user's own home (sudo) would leave files and folders there that
// the user's next run may neither read nor replace. So a file the program
// replaces keeps its owner and group (and, done by its writer, its
// permissions), and a file or folder it makes where none stood takes the
// owner and group of the folder it is made in. Where the process may not
// give a file away (a run as the user over another's file) it keeps what
// the system gave it, and nothing is said: the owner is no part of what the
// user stored. The run's own folder is no user's file and keeps its own.
//
// Any thread; each call waits for the disk of the file. Throws nothing.

#include <QString>

#include <sys/types.h>

namespace ComponentModel {

// The open file or folder `fd` takes `owner` and `group` where the process
// may give them, else `group` alone where it may; else it stays as it is.
// Only a file of one name that the process made is given away: a second
// name put there meanwhile (a hard link to another's file) is left alone.
void takeOwner(int fd, uid_t owner, gid_t group);

// Which folder stands somewhere: two looks at a name find the same folder
// only where both give the same.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const FolderIdentity& other) const { return !(*this == other); }
};
FolderIdentity folderIdentity(int fd);

// Whether the folder open at `fd` (opened without following a link) is
// still one this process just made: it holds nothing. Another program's
// folder put at its name in the moment after it was made, with its files,
// is not; nor is a link put there, which that open refuses. Nothing is put
// in either.
bool isFolderAsMade(int fd);

// Makes the folder at `path` and each missing folder above it, each taking
// the owner and group of the folder it is made in, and each checked to be
// the one made before anything is put in it (isFolderAsMade; else ESTALE,
// also for a link put at its name). True where a
// folder stands there at the end (made by another meanwhile too); else
// false with errno set, as QDir::mkpath fails. The folder standing at
// `path` at the end, where given, goes to `standing`: a store that opens
// it later puts nothing in another (FileStore.h).
bool makeFolders(const QString& path, FolderIdentity* standing = nullptr);

} // namespace ComponentModel
