#pragma once
// A file of the user's written anew, whole or not at all: the new content
// is made in a draft beside it (FileDraft.h), read back, and put in its
// place only where the disk gives back every byte. Qt's own save renames
// a new file over the old one even where the disk took only part of it.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include <QByteArray>
#include <QString>

#include <functional>

struct stat;

namespace ComponentModel {

// Writes `content` to the file at `path` (its folder must stand): 0, or
// the errno of the step that failed (ENOSPC where the disk holds other
// bytes than were written, EIO where the system said nothing).
// `beforePlacing`, where given, is called once the draft holds every byte
// and before it is put in place: where the program notes the file it is
// about to place. The placed file's state goes to `placed`, where given,
// from the draft itself.
int writeWholeFile(const QString& path, const QByteArray& content,
                   const std::function<void()>& beforePlacing = nullptr, struct stat* placed = nullptr);

} // namespace ComponentModel
