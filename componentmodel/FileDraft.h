#pragma once
// The store's draft (FileStore.h): the new content of a file made under a
// temporary name beside it and put in its place only when asked, so that
// a write the disk takes only part of never replaces what the file held.
// The draft lies in the file's own folder, opened once as the draft is
// made: making it, reading it back, naming it and putting it in place (a
// rename) all work in that folder by its descriptor, whatever its name
// leads to meanwhile. It lies under a hidden name that carries the
// program's mark (".<file>.lumivista-draft-XXXXXX"), a name no user gives
// a file: what a forced end leaves of it the next start can tell from the
// user's own files and remove (viewmodel/UnfinishedStores.h). The file
// written where a link stands is the end of its chain of links
// (WritePlace.h), which keeps the links (as Qt's own saves do), and only
// where a regular file or nothing stands there: for anything else no
// draft is made. A draft not placed is removed as it goes. A file of the
// run's own (its records, in its folder: RunFolder.h) is drafted in its
// folder by descriptor and placed at its own name: a link standing there
// is replaced, never followed.
//
// Any one thread; each call waits for the disk of the file. Throws nothing:
// each step gives 0 or the errno of what failed.

#include "componentmodel/FileOwner.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <optional>

struct stat;

namespace ComponentModel {

// The drafts of a file named `fileName` are named this and six letters or
// digits.
QString draftStem(const QString& fileName);
// Whether `entry`, a name in a file's folder, is that of a draft of the
// file named `fileName`.
bool isDraftName(const QString& entry, const QString& fileName);

// The file at `path` whole in `content`: 0, or why it could not be read
// (ENOENT where nothing stands). Only a regular file is opened: EISDIR for
// a folder, EINVAL for another kind that is no regular file.
int readWholeFile(const QString& path, QByteArray& content);

class FileDraft {
public:
    // The user's file at `file`. Where `folder` is given, the folder the
    // file lies in must be that one as the draft is made (FileOwner.h):
    // else nothing is made (ESTALE).
    explicit FileDraft(const QString& file, std::optional<FolderIdentity> folder = std::nullopt);
    // The run's own file `name` in the folder open at `folder` (the draft
    // keeps a descriptor of its own of it), whose path is `folderPath`
    // (for Qt's settings where the system names no descriptors).
    FileDraft(int folder, const QString& name, const QString& folderPath);
    ~FileDraft();
    FileDraft(const FileDraft&) = delete;
    FileDraft& operator=(const FileDraft&) = delete;

    // The draft's path through its folder's descriptor where the system
    // names descriptors (/proc/self/fd/N/...): whatever the folder's name
    // leads to meanwhile, the draft is reached in the folder it was made in.
    const QString& path() const { return path_; }

    // What the draft takes as it is placed: the owner, group and
    // permissions of the file it replaces, or the owner and group of the
    // folder it is made in (no permissions: the owner's alone).
    struct Replaced {
        uid_t owner = 0;
        gid_t group = 0;
        std::optional<mode_t> mode;
    };

    // Made holding `content`, readable by the owner alone until placed.
    // Refused before anything is made where the file may not be written
    // (WritePlace.h's error). Its closing is checked: a network disk says
    // only there that it could not keep what was written.
    int make(const QByteArray& content);
    // As above, its content written by `fill` into the draft open at `to`
    // (0 or the errno).
    int make(const std::function<int(int to)>& fill);
    // Takes, as it is placed, the owner, group and permissions of `like`
    // (the file read through a descriptor) instead of what stands at the
    // file's name as it is made.
    void takeAfter(const struct stat& like);

    // Takes a new name of the same kind.
    int rename();

    // What the disk gives back of the draft, into `content`: 0 or why it
    // could not be read.
    int read(QByteArray& content) const;
    // The draft opened to be read, for one too large to read whole: its
    // descriptor in `fd`, which the caller closes; 0 or why it could not
    // be opened (EINVAL where it is no longer a regular file).
    int open(int& fd) const;

    // Put in the file's place, given first the owner and group of the file
    // it replaces, or where none stands of its folder, where the process
    // may give them (FileOwner.h), and then, only where they were given,
    // the replaced file's permissions, without a set-ID bit. A draft with a
    // second name is not placed (EMLINK). The state it was put in place
    // in is taken from the draft itself into `placed`, where given: the
    // file's name may lead to another file by then.
    int place(struct stat* placed = nullptr);
    // Put beside the file, as place() puts it, under the first free name of
    // "<file><suffix>", "<file> (2)<suffix>" and so on, never over anything
    // that stands there: 0 or the errno; the path it took in `named`.
    int placeBeside(const QString& suffix, QString& named);
    // The draft's state as it stands now (its file number, size and time
    // of writing, which placing keeps): 0 or why it could not be looked at.
    int state(struct stat& status) const;

private:
    int lookAtReplaced();
    // The draft given the replaced file's owner (takeOwnerOf), its state
    // into `placed` where given.
    int giveOwner(struct stat* placed);
    void namePath();

    QString file_;
    // The run's own file, placed at its name whatever stands there.
    bool ownName_ = false;
    std::optional<FolderIdentity> expectedFolder_;
    std::optional<Replaced> after_;
    QByteArray fileName_;
    Replaced replaced_;
    int refused_ = 0;
    // The file's folder, opened once as the draft is made: every step
    // after works in it.
    int folder_ = -1;
    QString folderPath_;
    QByteArray draftName_;
    QString path_;
};

} // namespace ComponentModel
