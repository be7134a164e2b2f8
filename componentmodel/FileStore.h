#pragma once
// The one way a file the program keeps reaches the disk: the user's
// settings files and the run's records of them, the storyboard, the copy
// of Qt's file dialog memory. Every store takes the same steps, in this
// order:
//  1. the file's folder is made where it is missing, each folder checked to
//     be the one made (FileOwner.h), and opened once: every later step
//     works in it by its descriptor, and in no folder put at its name since
//     it was made or found;
//  2. a draft is written beside the file (FileDraft.h), changed where the
//     caller changes it (Qt's settings write it themselves), and read back:
//     only a draft the disk gives back whole goes on;
//  3. the caller is told what is about to be placed, the bytes and the
//     state the file will then stand in, to note it in the run's records:
//     a run killed from here on leaves records that fit either file;
//  4. the draft is renamed into place, in the folder it began in;
//  5. the placed file's state is taken from the draft itself, not from the
//     file's name, which may lead to another file a moment later.
// One result says whether the file was placed, why not, the state placed,
// what it holds, and where a copy of a damaged original went: a damaged
// original is what was replaced, never a failure of the store.
//
// A user's file behind links is written where they end and only where a
// regular file or nothing stands there (WritePlace.h); a file of the run's
// own lies in the run's folder (RunFolder.h) and is written at its own
// name, a link put there replaced, never followed.
//
// Any thread; waits for the disk of the file. Throws nothing.

#include "componentmodel/FileOwner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>

namespace ComponentModel {

// Where a kept file goes.
class StorePlace {
public:
    // The user's file at `path`; its own folder made where missing when
    // `makeFolder` (a missing one fails the store otherwise: ENOENT).
    static StorePlace usersFile(const QString& path, bool makeFolder = true);
    // The user's file at `path` in the folder `folder` the caller made or
    // found there (FileOwner.h's makeFolders): nothing goes into another.
    static StorePlace usersFile(const QString& path, const FolderIdentity& folder);
    // The run's own file `name` in the folder open at `folder`, which the
    // place takes and closes; `shown` names it in messages.
    static StorePlace runsFile(int folder, const QString& name, const QString& shown);
    // No place: a store there fails with `error`.
    static StorePlace refused(const QString& shown, int error);

    // The user's path, or the run's file as shown.
    const QString& path() const { return path_; }
    bool isRunsFile() const { return folder_ != nullptr; }
    int folder() const { return folder_ ? *folder_ : -1; }
    const QString& name() const { return name_; }
    int error() const { return error_; }
    bool makesFolder() const { return makeFolder_; }
    const std::optional<FolderIdentity>& madeFolder() const { return madeFolder_; }

private:
    QString path_, name_;
    bool makeFolder_ = false;
    std::optional<FolderIdentity> madeFolder_;
    std::shared_ptr<const int> folder_;
    int error_ = 0;
};

// What a store writes: `bytes`, or what `change` makes of a draft holding
// them (given the draft's path: 0 or the errno), judged whole by `whole`
// where given (what the disk gave back, and the draft's path), else where
// the disk gives back `bytes`. `keepOriginal`, where given, is asked
// before the draft is made to keep a copy of the file it replaces where
// that needs one (keepDamagedCopy): 0 and the copy's path where one was
// made, or the errno that fails the store.
//
// A file too large to hold twice in memory (a storyboard of thousands of
// slides) is given by `pieces` instead of `bytes`: it hands its bytes, in
// pieces, to the sink it is given, until the sink answers false, and gives
// the same pieces each time it is called: once to write the draft, once
// to judge what the disk gave back, piece by piece. `change` and `whole`
// are for `bytes` alone; with `pieces`, neither the result nor what the
// caller is told before the file is placed holds its content.
using PieceSink = std::function<bool(QByteArrayView piece)>;
using Pieces = std::function<void(const PieceSink& sink)>;

struct StoreContent {
    QByteArray bytes;
    std::function<int(const QString& draft)> change = {};
    std::function<bool(const QByteArray& onDisk, const QString& draft)> whole = {};
    std::function<int(QString& copy)> keepOriginal = {};
    Pieces pieces = {};
};

struct StoreResult {
    bool placed = false;
    // Why not: the errno of the step that failed (ENOSPC where the disk
    // gave back other bytes, ESTALE where another folder stands at the
    // name of the one made or found, EIO where the system said nothing).
    int error = 0;
    // The placed file's state (its file number, size, time of writing)
    // and what it holds, as read back.
    struct stat state = {};
    QByteArray content;
    // Where a copy of the damaged file it replaced went; empty for none.
    QString damagedCopy;
};

// Told, before the rename, what the file is about to hold and the state it
// will stand in.
using AboutToPlace = std::function<void(const QByteArray& content, const struct stat& state)>;

StoreResult storeFile(const StorePlace& place, const StoreContent& content, const AboutToPlace& aboutToPlace = {});

// A file of the user's kept as it was before the program writes over what
// it could not read whole (a damaged storyboard, a settings file Qt's
// settings would not give back as it is): copied beside itself as
// "<name>.damaged", or "<name> (2).damaged" and so on where that is taken
// (FileDraft::placeBeside), never over an earlier copy nor over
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
// Where the copy of the file at `path` is kept, made of every byte of
// `readFrom` (a regular file's descriptor, read from its start whatever
// was read of it); empty, with errno set, where none could be made.
QString keepDamagedCopy(const QString& path, int readFrom);
// As above, made of `read`, the bytes read from the file.
QString keepDamagedCopy(const QString& path, const QByteArray& read);

} // namespace ComponentModel
