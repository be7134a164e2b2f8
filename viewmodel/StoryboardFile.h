#pragma once
// The storyboard file: the user's slide list kept from one run to the next,
// a small XML document in the per-user data folder whose full path the
// settings store keeps under "Storyboard/slides".
//
// As written: UTF-8, no declaration, LF line ends, indentation 4:
//     <Slides>
//         <Slide settings="..." filePath="..."/>
//     </Slides>
// or the one line <Slides/> for an empty storyboard. Attribute values escape
// < & " as &lt; &amp; &quot;, > as &gt; where it follows "]]", and tab, line
// feed and carriage return as &#x9; &#xa; &#xd;. A value holding a
// character that XML cannot carry (another control character, an unpaired
// surrogate, U+FFFE, U+FFFF) goes in escapedSettings or escapedFilePath
// instead, its backslashes doubled and each UTF-16 unit that XML cannot
// carry written as a backslash, "u" and four hex digits (U+0001 as
// backslash-u0001), so that every entry reads back as it was.
//
// As read: any XML document; every child element of the root in document
// order, whatever the names, gives its filePath and settings attributes
// (where one is absent, its escaped attribute unescaped; else empty). A
// damaged document gives the entries before the damage (for a UTF-8
// document, before its first byte that is not UTF-8);
// one that is not XML gives none. Of a file, the first 512 MiB are read;
// of a document, the first maxSlides + 1 entries (one more than a
// storyboard holds tells that there are more).
// A document that does not read to its end (not well-formed, a byte that
// is not UTF-8, cut short, beyond the 512 MiB) is damaged; an empty one is
// not: it holds nothing to lose.
//
// A damaged stored file is kept as it was before anything can be saved over
// it: load copies it beside itself as "<name>.damaged" (or "<name>
// (2).damaged" and so on: an earlier copy is never replaced). When no copy
// can be made (a folder that cannot be written), the stored path is
// forgotten instead, so that the next save makes a new file and the damaged
// one stays untouched.
//
// A stored file beyond what a storyboard holds (more than maxSlides
// slides, or an entry's path longer than maxPathBytes, which no file can
// have) is left as it is, its path forgotten the same way: load gives its
// first maxSlides entries, the overlong paths among them for the caller
// to leave out.
//
// A stored path where no regular file can be read (a folder, a named pipe,
// a device or terminal, a socket, a file that may not be read) is told, by
// what it is, and forgotten the same way: what stands there is never
// written over, and only a regular file is ever opened.
//
// Any thread, one at a time (the application's QSettings, written through
// SettingsStore): the storyboard saves on a thread of its own. Throws
// nothing.

#include "viewmodel/SlideSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace ViewModel {

struct StoryboardEntry {
    QString filePath;
    SlideSettings settings;
    bool operator==(const StoryboardEntry& other) const
    {
        return filePath == other.filePath && settings == other.settings;
    }
};

namespace StoryboardFile {

// The most slides a storyboard holds: far more than a slideshow takes, few
// enough that restoring them keeps the window answering.
constexpr int maxSlides = 10000;
// The longest path of a file, in bytes of UTF-8: PATH_MAX (4096) with
// its terminating zero.
constexpr int maxPathBytes = 4095;
bool isTooLongPath(const QString& path);

// What load found beyond the entries.
struct LoadDamage {
    bool damaged = false;
    // Where the damaged file is kept as it was: the copy, or the file
    // itself when no copy could be made. Empty for a clean file.
    QString keptAt;
    // The stored path; empty when none is stored.
    QString path;
    // Why what stands there could not be read, in plain words; empty when
    // it was read or is missing.
    QString unreadable;
    // The file holds more than a storyboard takes; it is left as it is.
    bool beyondLimits = false;
};

// Why a save failed: the file and the cause in plain words.
struct SaveProblem {
    QString path;
    QString cause;
};

// The stored file as a run read or wrote it: every store makes a new file
// (a draft renamed over the old one), so another run's store since shows
// as another file, size or time.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

QByteArray toXml(const QList<StoryboardEntry>& entries);
// `damaged` (may be null) is set to whether the document was damaged.
QList<StoryboardEntry> fromXml(const QByteArray& document, bool* damaged = nullptr);
QList<StoryboardEntry> fromXml(QIODevice* device, bool* damaged = nullptr);

// Writes the entries to the stored path; while none is stored, to a new
// file named by a fresh UUID in the data folder (made with its parents).
// The file is replaced whole or not at all, and the path is stored once
// the new content is in place. False when nothing was written, with a log
// line and, in `problem` (may be null), the file and why. `stamp` (may be
// null): the file as this run last read or wrote it, which another run
// replaced where it differs from the file now (the log says so); the
// file as written once it worked.
bool save(const QList<StoryboardEntry>& entries, SaveProblem* problem = nullptr, FileStamp* stamp = nullptr);
// The stored file as it stands now; not existing where no path is stored,
// nothing stands there or it cannot be looked at.
FileStamp stampNow();
// The entries of the stored file; none when no path is stored or the file
// is missing, not a regular file, unreadable or not XML. A damaged file is
// kept (see above); `damage` (may be null) tells whether and where, and
// why a stored file could not be read; `stamp` (may be null) gets the file
// as it was read.
//
// While the settings are kept out of the run (SettingsStore), no stored
// path reaches it from the run before: every such run shares one file in
// the data folder, which load takes as the stored path before it reads
// it (so the run's saves go there too, unless it is forgotten as above):
// "storyboard.xml", or "storyboard-2.xml" while a link or anything else
// but a regular file stands there; a fresh UUID file, with a log line
// saying why, only when neither name can serve. A link is never taken.
QList<StoryboardEntry> load(LoadDamage* damage = nullptr, FileStamp* stamp = nullptr);

} // namespace StoryboardFile
} // namespace ViewModel
