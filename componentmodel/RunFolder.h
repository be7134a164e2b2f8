#pragma once
// A folder of the running process's own for its working files (the copies
// of the user's settings it works on): only the user may open it, and the
// cleaners of the temporary folder do not reach it. It is made in
// $XDG_RUNTIME_DIR where that is a folder of the user's alone (mode 0700,
// as the XDG base directories require of it) that stood as the process
// started (lookAtRuntimeFolder), else in the temporary
// folder; always anew with mkdtemp ("<name>-XXXXXX", mode 0700), never at a
// path someone else could have made first. Its sticky bit asks the runtime
// folder's clean-up to leave it.
//
// The process holds a lock on the folder (flock) until it removes it or
// ends, however it ends: a later start tells the folder of a live run from
// one a run left behind when it ended without its end.
//
// A folder is taken for a run's only where a run made it: it carries the
// run's mark (a file ".lumivista-run", empty until the run's end begins,
// and the sticky bit, both set as it is made), so a folder of the user's
// that happens to bear the name ("<name>-photos") is never looked into nor
// removed. Nothing is ever removed by a folder's name alone: removal
// takes the files the caller names as the run's own, one by one, then each
// folder left empty, the folder last; anything else in it stays, and the
// folder with it.
//
// As the process's end begins (endBegins), the mark of each folder it
// holds says so: a start that holds the single-instance key waits for the
// stores of such a run (othersEnding), never for a run that lives on, as
// one with another temporary folder does.
//
// The process reaches the folder through handle(), a name of its own
// descriptor of it (/proc/self/fd/N): a folder removed from outside is
// never made again at its path by a write there (Qt's settings make the
// folders a file needs), and remake() puts a new folder behind the same
// handle.
//
// Any thread; the static calls never count this process's own folders.
// Throws nothing.

#include "componentmodel/FileStore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace ComponentModel {

class RunFolder {
public:
    // Whether the file at `relativePath` inside a run's folder
    // ("views/org.conf") is one the run writes there.
    using OwnFile = std::function<bool(const QString& relativePath)>;

    // In `place` (one of places()), or the first place that takes one.
    explicit RunFolder(const QString& name, const QString& place = QString());
    // Closes the descriptor; the folder stays unless removed.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Whether a folder was made (no place may take one).
    bool isValid() const { return fd_ >= 0; }
    // Why none was made (an errno value), 0 where one was.
    int error() const { return error_; }
    // Where the folder is, for messages; empty when none was made.
    QString path() const;
    QString handle() const { return handle_; }
    // Whether the folder is still there, at its path.
    bool intact() const;
    // Where the folder went, a new one behind the handle: whether one was
    // made now.
    bool mend();
    // How many folders were made behind the handle: one more with each
    // mend that made one.
    int made() const;
    // Removes the folder (if it is still the one made) with the files of
    // it that `own` names: the handle then leads to no folder, and writes
    // there fail. Whether it is gone.
    bool remove(const OwnFile& own);

    // Where run folders are made, in the order they are tried: the runtime
    // folder where it is the user's alone, then the temporary folder.
    static QStringList places();
    // The folders of `name` that runs left behind as they ended without
    // their end (none holds its lock any more), the oldest first.
    static QStringList leftBehind(const QString& name);
    // Removes what starts killed while they made a folder of `name` left.
    static void removeHalfMade(const QString& name);
    // Whether a live process other than this one holds a folder of `name`.
    static bool othersLive(const QString& name);
    // Whether a live process other than this one holds a folder of `name`
    // whose mark says its end began.
    static bool othersEnding(const QString& name);
    // The process's end began: the marks of its folders say so from now on,
    // as will that of one made later. Once; later calls do nothing.
    static void endBegins();
    // Whether the run's folder at `folder` holds nothing but its mark and
    // the files `own` names (folders between them included).
    static bool holdsOnly(const QString& folder, const OwnFile& own);
    // Removes the files of the run's folder at `folder` that `own` names,
    // then each folder left empty and, where nothing else stands in it,
    // its mark and the folder itself: whether it is gone. A folder
    // without the mark is left as it is; links are never followed.
    static bool removeFolder(const QString& folder, const OwnFile& own);
    // Where the run's file at `relative` ("stored/org.conf") is stored
    // (FileStore.h): in its folder, opened from the run's folder, each
    // missing folder on the way made and checked to be the one made, a
    // link on the way removed, never followed; the file itself is written
    // at its own name, a link there replaced, never followed. A link, which
    // only the user could have put in the folder, so never leads a write
    // out of it. The file and each folder made carry the sticky bit, which
    // the runtime folder's clean-up passes by.
    StorePlace placeOf(const QString& relative) const;
    // Removes the run's file at `relative`; a link there goes itself.
    void removeFile(const QString& relative) const;
    // Looks, before anything of Qt's may ask for it, whether
    // $XDG_RUNTIME_DIR stands: Qt makes a missing one when asked for it,
    // and a run folder is never made in a runtime folder that was missing
    // as the process started.
    static void lookAtRuntimeFolder();

private:
    const QString name_;
    int fd_ = -1;
    int error_ = 0;
    QString handle_;
    std::mutex mendMutex_;
    mutable std::mutex mutex_; // guards path_ and made_
    QString path_;
    int made_ = 1;
};

} // namespace ComponentModel
