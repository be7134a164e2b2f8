#pragma once
// A file of the user's kept as it was before the program writes over what
// it could not read whole (a damaged storyboard, a settings file Qt's
// settings would not give back as it is): copied beside itself as
// "<name>.damaged", or "<name> (2).damaged" and so on where that is taken
// (FileHelpers::uniqueFilePath), never over an earlier copy nor over
// anything put there meanwhile. The copy holds the file's bytes exactly,
// streamed (a file of any size), and takes its owner, group and
// permissions where the process may give them (FileOwner.h). Only a
// regular file is opened; a copy cut short (a full disk) is removed.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include <QString>

namespace ComponentModel {

// Where the copy of the file at `path` is kept; empty, with errno set,
// where none could be made.
QString keepDamagedCopy(const QString& path);

} // namespace ComponentModel
