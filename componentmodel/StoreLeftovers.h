#pragma once
// What a write of a file cut short (a forced end, a crash) leaves beside
// it, told by name: the settings' lock of it ("<name>.lock"), a draft of
// the program's writer (FileDraft.h), and what Qt's settings left as they
// wrote such a draft (their lock, their own draft "<draft>." and six
// letters or digits). Every other name beside a user's file is the
// user's; in a run's folder, where Qt's settings save the run's files
// themselves, their own drafts of those ("<file>." and six letters or
// digits) are the run's too.
//
// Any thread. Throws nothing.

#include "componentmodel/RunFolder.h"

#include <QString>
#include <QStringList>

namespace ComponentModel {

enum class StoreLeftover { None, File, Lock };

// What the entry of that name beside the file named `name` is.
StoreLeftover storeLeftoverKind(const QString& entry, const QString& name);

// The files of a run's folder that are the run's own: `files` (paths
// below the folder) and what a write of one left beside it.
RunFolder::OwnFile ownFiles(const QStringList& files);

} // namespace ComponentModel
