#pragma once
// A file of the user's kept as it was before the program writes over what
// it could not read whole (a damaged storyboard, a settings file Qt's
// settings would not give back as it is): copied beside itself as
// "<name>.damaged", or "<name> (2).damaged" and so on where that is taken
// (FileHelpers::uniqueFilePath), never over an earlier copy nor over
// anything put there meanwhile. The copy holds the file's bytes exactly,
// streamed (a file of any size), and takes its owner, group and
// permissions (never a set-ID bit) where the process may give them
// (FileOwner.h). It is made under a draft's name of the file
// (FileDraft.h) and named only once whole, so a kill on the way leaves no
// copy cut short that looks kept, only a draft the next start removes.
// The file copied is the one the links at the path end at, the copy beside
// it; as root, not through another user's link (WritePlace.h). Only a
// regular file is opened; a copy cut short (a full disk) is removed.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include <QString>

namespace ComponentModel {

// Where the copy of the file at `path` is kept; empty, with errno set,
// where none could be made.
QString keepDamagedCopy(const QString& path);

} // namespace ComponentModel
