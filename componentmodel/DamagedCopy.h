#pragma once
// A file of the user's kept as it was before the program writes over what
// it could not read whole (a damaged storyboard, a settings file Qt's
// settings would not give back as it is): copied beside itself as
// "<name>.damaged", or "<name> (2).damaged" and so on where that is taken
// (FileHelpers::uniqueFilePath), never over an earlier copy nor over
// anything put there meanwhile. The copy holds exactly the bytes the
// program read as damaged: streamed from the very descriptor they were
// read through (a file of any size), or the bytes held, never the file
// opened again by its name, where another program may have put another
// file meanwhile. It takes the file's owner, group and permissions (never
// a set-ID bit) where the process may give them (FileOwner.h). It is made
// under a draft's name of the file (FileDraft.h) and named only once whole,
// so a kill on the way leaves no copy cut short that looks kept, only a
// draft the next start removes. The copy stands beside the file the links
// at the path end at; as root, not through another user's link
// (WritePlace.h). A copy cut short (a full disk) is removed.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include <QByteArray>
#include <QString>

namespace ComponentModel {

// Where the copy of the file at `path` is kept, made of every byte of
// `readFrom` (a regular file's descriptor, read from its start whatever
// was read of it); empty, with errno set, where none could be made.
QString keepDamagedCopy(const QString& path, int readFrom);
// As above, made of `read`, the bytes read from the file.
QString keepDamagedCopy(const QString& path, const QByteArray& read);

} // namespace ComponentModel
