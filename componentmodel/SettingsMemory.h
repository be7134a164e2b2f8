#pragma once
// The program's settings held in memory for the whole run: every QSettings
// the process makes with the default format reads them from here, never
// from a disk, and Qt's own save writes no byte anywhere. So no file a save
// cut short (a full disk) is ever read back as the run's settings.
//
// Qt's settings still need a file to stand where they look, which they open
// only to learn that it changed: each stands in `folder` as a link to a
// file in memory of one byte (or, where the system has none, a file of one
// byte), and what Qt reads is taken from here whatever the file holds.
// What a QSettings sets stays in Qt's memory of the file, shared by every
// QSettings of it while one lives (held()); capture() brings it here. A key
// that Qt's memory lacks is never taken as removed: only remove() removes.
//
// Any thread. Throws nothing.

#include "componentmodel/SettingsFiles.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace ComponentModel {

class SettingsMemory {
public:
    // The files of the user's scope, named as below Qt's settings folder
    // ("org/app.conf", "org.conf"), the first the one the program writes.
    struct File {
        QString name;
        SettingsValues values;
    };

    // Makes the program's format the default and its files stand in
    // `folder`, holding `files`: 0, or why the links could not be made.
    static int use(const QString& folder, const QList<File>& files);
    // Every QSettings of the default format from now on starts empty and
    // keeps nothing.
    static void useNone();
    // Makes again the links that went (their folder removed): whether all
    // stand.
    static bool mend();

    // What the run holds of the file named `name`.
    static SettingsValues values(const QString& name);
    // Takes into the first file what the process's QSettings set in it:
    // whether anything changed.
    static bool capture();
    // Removes `key` (and the keys below it) from the first file, and from
    // what Qt holds of it.
    static void remove(const QString& key);
    // Undoes in the first file, and in what Qt holds of it, what was taken
    // from elsewhere (the values `taken` set, the keys `takenAway`
    // removed) where nothing changed it since: each such key holds what
    // `found` holds of it, or nothing where `found` lacks it.
    static void takeBack(const SettingsValues& found, const SettingsValues& taken, const QStringList& takenAway);
};

} // namespace ComponentModel
