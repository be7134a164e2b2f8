#pragma once
// A settings file holding what Qt's settings would not give back as it is
// (a line without "=", a value that is not UTF-8, two groups of one name,
// bytes that are no text) loses it at the first store over it: Qt's
// settings write only what they could read. So before a run's first store
// over a user's settings file, the bytes found there are read by Qt's
// settings and written again by them in a draft beside the file
// (FileDraft.h); where that gives other bytes, or Qt finds the file
// damaged (FormatError), the file is first kept as it was in a copy
// beside it (DamagedCopy.h), and the log names both. A file Qt's settings
// wrote gives its own bytes back and is never copied. Once per file and
// run: the run's later stores write what the first one left.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include <QByteArray>
#include <QString>

namespace ComponentModel {

// Before a store over the settings file `file` (the end of its links,
// under its lock), holding `held` as read there: 0, or the errno of the
// copy that the file needed and could not be given (the store must then
// not be made, and the next one tries again).
int keepSettingsQtCannotGiveBack(const QString& file, const QByteArray& held);

} // namespace ComponentModel
