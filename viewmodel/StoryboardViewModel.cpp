#include "viewmodel/StoryboardViewModel.h"

#include "viewmodel/FileListMessage.h"
#include "viewmodel/FileRefusalText.h"
#include "viewmodel/SettingsStore.h"
#include "viewmodel/ShownPath.h"
#include "viewmodel/StoryboardFile.h"
#include "viewmodel/WaitingFiles.h"

#include "componentmodel/ImageProvider.h"
#include "componentmodel/NotifyListModel.h"

#include "base/DTNameOrder.h"
#include "base/DTNumberText.h"
#include "base/DTUtf8Text.h"
#include "files/DTFailureReason.h"
#include "files/DTFolderEntries.h"
#include "files/DTPathFacts.h"
#include "media/DTMediaSettings.h"
#include "slideshow2/DTPhotoManager.h"
#include "slideshow2/DTSlideshow.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QtDebug>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <utility>
#include <string>
#include <vector>

namespace ViewModel {

namespace {

// How long restored photos found away gather before they leave the list
// together: each change of the list costs the view a pass over its items.
constexpr std::chrono::milliseconds leaveBatch(100);

QString notFound() { return QString::fromStdString(kestrel::errors::file_access_reason(ENOENT)); }

// Thumbnails: small enough for the grid, turned as the camera meant.
// A photo that does not answer frees its worker once it waits: the
// photos after it open meanwhile, and it is asked again later.
kestrel::media_settings_ptr photoManagerSettings()
{
    kestrel::media_settings_ptr settings = kestrel::media_settings::create();
    settings->set("max-side-length", std::string("180"));
    settings->set("correct-orientation", std::string("1"));
    settings->set("open-patience", kestrel::text::to_text(static_cast<long long>(openPatience.count())));
    return settings;
}

} // namespace

// What one look at a path found.
struct StoryboardViewModel::PathLook {
    // Why the path is no file or folder to add, in the engine's words;
    // empty when it is one. Only a regular file is worth a slide: a folder
    // is walked, and a named pipe, a device or a socket is no photo.
    QString reason;
    bool folder = false;
    // Past the patience, or refused while earlier looks there still wait:
    // taken as a photo that does not answer yet.
    bool unanswered = false;
    // The path with its links resolved, as bytes; empty when none.
    std::string realPath;
};

// What the look at a chosen path found: the path's own look, and for a
// folder walked, its photos in name order and what it left out.
struct StoryboardViewModel::Looked {
    PathLook look;
    QList<FoundPhoto> photos;
    QList<NamedFile> leftOut; // paths as shown (shownPath())
};

// One look, bounded by lookPatience: a share that hangs keeps the look's
// thread a moment at most.
StoryboardViewModel::PathLook StoryboardViewModel::lookAt(const QString& path)
{
    PathLook look;
    const std::string bytes = QFile::encodeName(path).toStdString();
    if (!kestrel::is_utf8_text(bytes)) {
        look.reason = refusalText(kestrel::file_refusal::name_not_utf8);
        return look;
    }
    const kestrel::path_facts facts = kestrel::look_at_path(bytes, true, lookPatience);
    look.reason = facts.refusal != kestrel::file_refusal::none
                      ? refusalText(facts.refusal)
                      : QString::fromStdString(kestrel::unusable_path_reason(facts));
    look.unanswered = doesNotAnswer(facts.refusal);
    look.folder = facts.error == 0 && S_ISDIR(facts.mode);
    look.realPath = facts.real_path;
    // A name that is not UTF-8 comes decoded from a drop or a dialog, its
    // bytes turned into replacement characters: the path names nothing.
    if (look.reason == notFound() && path.contains(QChar::ReplacementCharacter))
        look.reason = refusalText(kestrel::file_refusal::name_not_utf8);
    return look;
}

StoryboardViewModel::StoryboardViewModel(kestrel::slideshow2::slideshow_ptr slideshow,
                                         QSharedPointer<ComponentModel::ImageProvider> photos, QObject* parent)
    : QObject(parent), slideshow_(std::move(slideshow)), photos_(std::move(photos)),
      slideList_(new ComponentModel::NotifyList), slideModel_(new ComponentModel::NotifyListModel(slideList_.data())),
      savedMailbox_(std::make_shared<ComponentModel::GuardedReceiver>(this)), removeSlideAction_(this),
      clearAction_(this), rotateSlideCwAction_(this), rotateSlideAcwAction_(this)
{
    Q_ASSERT(slideshow_);
    photoManager_ = kestrel::slideshow2::photo_manager::create(photoManagerSettings());

    removeSlideAction_.setEnabled(false);
    connect(&removeSlideAction_, &QAction::triggered, this, &StoryboardViewModel::removeSlide);
    clearAction_.setEnabled(false);
    connect(&clearAction_, &QAction::triggered, this, &StoryboardViewModel::clear);
    rotateSlideCwAction_.setEnabled(false);
    connect(&rotateSlideCwAction_, &QAction::triggered, this, &StoryboardViewModel::rotateSlideCw);
    rotateSlideAcwAction_.setEnabled(false);
    connect(&rotateSlideAcwAction_, &QAction::triggered, this, &StoryboardViewModel::rotateSlideAcw);

    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, &StoryboardViewModel::checkPatience);
    leaveTimer_.setSingleShot(true);
    leaveTimer_.setInterval(leaveBatch);
    connect(&leaveTimer_, &QTimer::timeout, this, &StoryboardViewModel::leaveHeld);
    bringTimer_.setSingleShot(true);
    bringTimer_.setInterval(0);
    connect(&bringTimer_, &QTimer::timeout, this, &StoryboardViewModel::bringNext);
    connect(slideList_.data(), &ComponentModel::NotifyList::listChanged, this,
            &StoryboardViewModel::onSlideListChanged);
    restore();
}

StoryboardViewModel::~StoryboardViewModel()
{
    // The stored read still under way is waited for: what it brings is
    // written back with whatever this run added meanwhile.
    ending_ = true;
    if (readingStored_)
        onStoredRead();
    save();
    // Nothing is told of the last save: its thread ends with this object.
    savedMailbox_->close();
}

bool StoryboardViewModel::event(QEvent* event)
{
    return savedMailbox_->handled(event) || QObject::event(event);
}

QObject* StoryboardViewModel::slides() const { return slideModel_.get(); }

void StoryboardViewModel::setIndex(int index)
{
    if (index == index_)
        return;
    const int count = slideList_->count();
    if (index < 0)
        index = -1;
    else if (index >= count)
        index = count - 1;
    index_ = index;
    emit indexChanged(index_);
    updateActions();
}

StoryboardViewModel::Looked StoryboardViewModel::lookFor(const QString& path, bool walkFolder)
{
    Looked found;
    found.look = lookAt(path);
    if (walkFolder && found.look.folder) {
        QSet<QString> walkedFolders;
        StoryboardViewModel::walkFolder(path, found.look.realPath, walkedFolders, found);
    }
    return found;
}

void StoryboardViewModel::collect(const QString& path, const PathLook& look, QSet<QString>& walkedFolders,
                                  Looked& found)
{
    // Nothing at the path (gone since it was listed): nothing to say.
    if (look.reason == notFound())
        return;
    if (!look.reason.isEmpty() && !look.unanswered)
        found.leftOut.append({shownPath(path), look.reason});
    else if (look.folder)
        walkFolder(path, look.realPath, walkedFolders, found);
    else
        found.photos.append({path, look.unanswered});
}

void StoryboardViewModel::walkFolder(const QString& path, const std::string& realPath, QSet<QString>& walkedFolders,
                                     Looked& found)
{
    // Each real folder once: a link back into the tree ends the walk there.
    const QString folder = QFile::decodeName(QByteArray::fromStdString(realPath));
    if (folder.isEmpty() || walkedFolders.contains(folder))
        return;
    walkedFolders.insert(folder);
    // Listed by the names' bytes: every entry is added or named with why,
    // in name order (a sub-folder's photos at its place), as the command-line
    // maker takes them; the system lists them in an order of its own.
    std::vector<std::string> names;
    kestrel::file_refusal refusal = kestrel::file_refusal::none;
    if (const int error = kestrel::list_folder(realPath, names, false, lookPatience, &refusal)) {
        found.leftOut.append({shownPath(path), refusal != kestrel::file_refusal::none
                                                   ? refusalText(refusal)
                                                   : QString::fromStdString(kestrel::errors::file_access_reason(error))});
        return;
    }
    std::sort(names.begin(), names.end(), kestrel::name_order_less);
    for (const std::string& name : names) {
        // Qt text cannot hold such a name: it is shown with its bytes.
        if (!kestrel::is_utf8_text(name)) {
            found.leftOut.append({shownPath(realPath + '/' + name), refusalText(kestrel::file_refusal::name_not_utf8)});
            continue;
        }
        const QString entry = QFile::decodeName(QByteArray::fromStdString(realPath + '/' + name));
        // Added by where its links lead; a link that leads nowhere it may
        // go, or to a name that is not UTF-8, is named by itself.
        const PathLook look = lookAt(entry);
        if (!look.realPath.empty() && !kestrel::is_utf8_text(look.realPath)) {
            found.leftOut.append({shownPath(entry), refusalText(kestrel::file_refusal::name_not_utf8)});
            continue;
        }
        const QString target = QFile::decodeName(QByteArray::fromStdString(look.realPath));
        collect(target.isEmpty() ? entry : target, look, walkedFolders, found);
    }
}

void StoryboardViewModel::addSlide(const QString& path, const QString& settings)
{
    if (restoreUnderWay()) {
        waitingChosen_.append({path, settings, Purpose::Add});
        return;
    }
    if (hasRoomFor(path))
        appendChosen(path, settings, Purpose::Add);
}

int StoryboardViewModel::storedCount() const
{
    // A folder's slide gives its place to the photos still to come.
    int arriving = 0;
    for (const FolderArrival& arrival : arrivals_)
        arriving += int(arrival.photos.size()) - 1;
    return int(slideList_->count()) + heldCount_ + int(toBring_.size()) + arriving;
}

bool StoryboardViewModel::hasRoomFor(const QString& path)
{
    if (storedCount() < StoryboardFile::maxSlides)
        return true;
    leaveOut(shownPath(path), tr("not added: a storyboard holds at most %1 slides").arg(StoryboardFile::maxSlides));
    return false;
}

void StoryboardViewModel::appendChosen(const QString& path, const SlideSettings& settings, Purpose purpose)
{
    Q_ASSERT(slideshow_);
    const kestrel::slideshow2::slide_ptr slide = slideshow_->add_slide();
    slideList_->append(makeSlide(slide, path, settings, SlideViewModel::OpenWhenAsked));
    const QObject* chosen = slideList_->at(slideList_->count() - 1).data();
    setIndex(slideList_->count() - 1);
    if (purpose == Purpose::Restore)
        restoring_.insert(chosen);
    lookLater(chosen, purpose);
}

void StoryboardViewModel::insertSlide(const QString& path, const QString& settings)
{
    Q_ASSERT(slideshow_);
    if (restoreUnderWay()) {
        waitingChosen_.append({path, settings, Purpose::Insert});
        return;
    }
    if (!hasRoomFor(path))
        return;
    const QObject* inserted = nullptr;
    if (!isSlideIndex(index_)) {
        // No current slide to insert before: the photo goes last and
        // nothing becomes current, so several inserts keep their order.
        const kestrel::slideshow2::slide_ptr slide = slideshow_->add_slide();
        slideList_->append(makeSlide(slide, path, settings, SlideViewModel::OpenWhenAsked));
        inserted = slideList_->at(slideList_->count() - 1).data();
    } else {
        const int position = index_;
        const kestrel::slideshow2::slide_ptr slide = slideshow_->insert_slide(static_cast<std::size_t>(position));
        slideList_->insert(position, makeSlide(slide, path, settings, SlideViewModel::OpenWhenAsked));
        inserted = slideList_->at(position).data();
        setIndex(position + 1);
    }
    lookLater(inserted, Purpose::Insert);
}

void StoryboardViewModel::lookLater(const QObject* slide, Purpose purpose)
{
    const quint64 serial = ++lookSerial_;
    pendingLooks_.insert(slide, {serial, purpose});
    const QString path = static_cast<const SlideViewModel*>(slide)->filePath();
    const bool walkFolder = purpose != Purpose::Insert;
    // The answer runs on this thread, and only while this view model lives.
    looks_.run([this, slide, serial, path, walkFolder] {
        const Looked looked = lookFor(path, walkFolder);
        return [this, slide, serial, looked] { onLooked(slide, serial, looked); };
    });
}

void StoryboardViewModel::onLooked(const QObject* slide, quint64 serial, const Looked& looked)
{
    const auto pending = pendingLooks_.constFind(slide);
    if (pending == pendingLooks_.cend() || pending->serial != serial)
        return;
    const Purpose purpose = pending->purpose;
    pendingLooks_.erase(pending);
    // A slide whose look is pending is in the list: removing it forgets
    // the look.
    auto* chosen = static_cast<SlideViewModel*>(const_cast<QObject*>(slide));
    const PathLook& look = looked.look;
    QString reason = look.unanswered ? QString() : look.reason;
    if (reason.isEmpty() && look.folder && purpose == Purpose::Insert)
        reason = QString::fromStdString(kestrel::errors::file_access_reason(EISDIR));
    if (!reason.isEmpty()) {
        // Missing, in a folder that may not be entered, no longer readable:
        // a stored photo is held for a later start, a chosen one named
        // (unless gone meanwhile).
        if (purpose == Purpose::Restore) {
            holdLater(chosen, reason, serial);
        } else {
            if (reason != notFound())
                leaveOut(shownPath(chosen->filePath()), reason, serial);
            removeAt(slideList_->indexOf(chosen));
        }
    } else if (look.folder) {
        for (const NamedFile& file : looked.leftOut)
            leaveOut(file.path, file.reason, serial);
        replaceByFolder(slideList_->indexOf(chosen), looked, serial);
    } else {
        // One that does not answer yet waits at once; its opening decides.
        chosen->openPhoto();
        if (look.unanswered)
            startWaiting(chosen);
    }
    updateLoading();
    updateActions();
}

void StoryboardViewModel::replaceByFolder(int position, const Looked& looked, quint64 serial)
{
    Q_ASSERT(slideshow_);
    // The folder's own slide makes room for its photos; those beyond the
    // limit stay out, so that the next start takes every slide stored.
    const int room = StoryboardFile::maxSlides - storedCount() + 1;
    const int found = int(looked.photos.size());
    const int count = std::min(found, room);
    if (count < found)
        leaveOut(shownPath(slideAt(position)->filePath()),
                 tr("%n of its photos not added: a storyboard holds at most %1 slides", nullptr, found - count)
                     .arg(StoryboardFile::maxSlides),
                 serial);
    arrivals_.append({slideList_->at(position), looked.photos.mid(0, count)});
    if (arrivals_.size() == 1)
        bringFolderPart();
}

void StoryboardViewModel::bringNext()
{
    if (!toBring_.isEmpty())
        bringRestored(slidesPerEvent);
    else if (!arrivals_.isEmpty())
        bringFolderPart();
}

void StoryboardViewModel::bringFolderPart()
{
    Q_ASSERT(slideshow_);
    FolderArrival& arrival = arrivals_.first();
    const int position = slideList_->indexOf(arrival.folderSlide.data());
    const int count = position < 0 ? 0 : std::min(slidesPerEvent, int(arrival.photos.size()));
    // Before the folder's slide, which goes on loading until the last is
    // in; one change of the engine and the list for the part.
    if (count > 0) {
        const std::vector<kestrel::slideshow2::slide_ptr> slides =
            slideshow_->insert_slides(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
        ComponentModel::ObjectList made;
        made.reserve(count);
        for (int i = 0; i < count; ++i)
            made.append(makeSlide(slides[std::size_t(i)], arrival.photos[i].path, SlideSettings()));
        slideList_->insertRange(position, made);
        for (int i = 0; i < count; ++i)
            if (arrival.photos[i].unanswered)
                startWaiting(made[i].data());
        arrival.photos.remove(0, count);
        arrival.brought += count;
        // The same slide stays current.
        if (index_ >= position)
            setIndex(index_ + count);
    }
    if (position >= 0 && arrival.photos.isEmpty()) {
        // In the folder's place, its last photo; the entries held after
        // the folder's slide follow that photo.
        const int folderAt = position + count;
        if (index_ == folderAt && arrival.brought > 0)
            setIndex(folderAt - 1);
        removeAt(folderAt);
    }
    if (position < 0 || arrival.photos.isEmpty())
        arrivals_.removeFirst();
    if (!arrivals_.isEmpty())
        bringTimer_.start();
    updateLoading();
    updateActions();
}

void StoryboardViewModel::moveSlide(int fromIndex, int toIndex)
{
    if (!isSlideIndex(fromIndex) || !isSlideIndex(toIndex))
        return;
    Q_ASSERT(slideshow_);
    slideshow_->move_slide(static_cast<std::size_t>(fromIndex), static_cast<std::size_t>(toIndex));
    slideList_->move(fromIndex, toIndex);
    setIndex(toIndex);
}

void StoryboardViewModel::removeSlide()
{
    if (isSlideIndex(index_))
        removeAt(index_);
}

void StoryboardViewModel::removeAwayPhotos()
{
    if (held_.isEmpty())
        return;
    held_.clear();
    heldCount_ = 0;
    scheduleSave();
}

void StoryboardViewModel::clear()
{
    restoring_.clear();
    toBring_.clear();
    arrivals_.clear();
    waitingChosen_.clear();
    clearedWhileReading_ = readingStored_;
    if (slideList_->isEmpty()) {
        removeAwayPhotos();
        return;
    }
    held_.clear();
    heldCount_ = 0;
    Q_ASSERT(slideshow_);
    slideshow_->clear();
    slideList_->clear();
    setIndex(-1);
}

void StoryboardViewModel::rotateSlideCw()
{
    if (isSlideIndex(index_))
        slideAt(index_)->rotateCw();
}

void StoryboardViewModel::rotateSlideAcw()
{
    if (isSlideIndex(index_))
        slideAt(index_)->rotateAcw();
}

QList<StoryboardEntry> StoryboardViewModel::entriesToStore() const
{
    QList<StoryboardEntry> entries;
    entries.reserve(storedCount() + waitingChosen_.size());
    // A folder whose photos are still coming stands for those photos: its
    // path would bring the ones already in again at the next start.
    QHash<const QObject*, const QList<FoundPhoto>*> arriving;
    for (const FolderArrival& arrival : arrivals_)
        arriving.insert(arrival.folderSlide.data(), &arrival.photos);
    entries += held_.value(nullptr);
    for (int i = 0; i < slideList_->count(); ++i) {
        const SlideViewModel* slide = slideAt(i);
        if (const QList<FoundPhoto>* photos = arriving.value(slide)) {
            for (const FoundPhoto& photo : *photos)
                entries.append({photo.path, QString()});
        } else {
            entries.append({slide->filePath(), slide->settings()});
        }
        entries += held_.value(slide);
    }
    entries += toBring_;
    for (const ChosenMeanwhile& chosen : waitingChosen_)
        entries.append({chosen.path, chosen.settings});
    return entries;
}

void StoryboardViewModel::save()
{
    savePending_ = false;
    // Until the stored storyboard is in, the list holds only part of it;
    // its end brings the save.
    if (restoreUnderWay() && !ending_)
        return;
    const QList<StoryboardEntry> entries = entriesToStore();
    // A run that ended as this one started may have stored a newer
    // storyboard since this one read it: unchanged, this one writes none.
    if (!changedSinceRead_ && restored_ && entries == *restored_)
        return;
    changedSinceRead_ = true;
    saves_.put([this, entries, mailbox = savedMailbox_] {
        // Where another run stored since, this run's change came later.
        if (written_ && entries == *written_ && StoryboardFile::stampNow() == writtenStamp_)
            return;
        StoryboardFile::SaveProblem problem;
        if (StoryboardFile::save(entries, &problem, &writtenStamp_))
            written_ = entries;
        mailbox->postCall([this, problem] { saved(problem); });
    });
}

void StoryboardViewModel::saved(const StoryboardFile::SaveProblem& problem)
{
    if (problem.path.isEmpty()) {
        storeProblems_.storeWorked();
        return;
    }
    const QString message = tr("The storyboard could not be stored in \"%1\": %2.")
                                .arg(messagePath(QDir::toNativeSeparators(problem.path)), problem.cause) +
                            QLatin1Char('\n') +
                            tr("Until it can be stored, changes to it will be lost when the program ends.");
    if (storeProblems_.isNew(message))
        emit storageProblem(message);
}

StoryboardViewModel::StoredRead StoryboardViewModel::readStored(StoryboardFile::FileStamp* stamp)
{
    StoredRead read;
    for (const StoryboardEntry& entry : StoryboardFile::load(&read.damage, stamp)) {
        if (entry.filePath.isEmpty())
            continue;
        // No file has such a path: the entry stays in the stored file only.
        if (StoryboardFile::isTooLongPath(entry.filePath))
            read.tooLong.append(entry.filePath);
        else
            read.entries.append(entry);
    }
    return read;
}

bool StoryboardViewModel::readCleanly(const StoredRead& read)
{
    return !read.damage.damaged && !read.damage.beyondLimits && read.damage.unreadable.isEmpty();
}

void StoryboardViewModel::restore()
{
    if (StoryboardFile::stampNow().size <= readHereAtMost) {
        const StoredRead read = readStored(&writtenStamp_);
        // The store thread has not started: what it last read is set here.
        if (readCleanly(read))
            written_ = read.entries;
        takeRead(read);
        bringRestored(int(toBring_.size()));
        return;
    }
    // The settings store lives on this thread: made here before the read
    // on the store thread may be the first to ask for it.
    SettingsStore::instance();
    readingStored_ = true;
    auto answer = std::make_shared<std::promise<StoredRead>>();
    storedRead_ = answer->get_future();
    saves_.put([this, answer, mailbox = savedMailbox_] {
        StoredRead read = readStored(&writtenStamp_);
        if (readCleanly(read))
            written_ = read.entries;
        answer->set_value(std::move(read));
        mailbox->postCall([this] { onStoredRead(); });
    });
    updateLoading();
}

void StoryboardViewModel::onStoredRead()
{
    if (!readingStored_)
        return;
    readingStored_ = false;
    const StoredRead read = storedRead_.get();
    // A clear meanwhile dropped what was to come; the file's problems still
    // count.
    const bool cleared = std::exchange(clearedWhileReading_, false);
    takeRead(read);
    if (cleared)
        toBring_.clear();
    if (!ending_)
        bringRestored(slidesPerEvent);
}

void StoryboardViewModel::takeRead(const StoredRead& read)
{
    for (const QString& path : read.tooLong)
        leaveOut(shownPath(path), QString::fromStdString(kestrel::errors::file_access_reason(ENAMETOOLONG)));
    toBring_ += read.entries;
    const StoryboardFile::LoadDamage& damage = read.damage;
    // Queued: the view connects once the constructor has returned.
    const auto tell = [this](void (StoryboardViewModel::*signal)(QString), const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, signal, message] { emit(this->*signal)(message); }, Qt::QueuedConnection);
    };
    if (damage.beyondLimits)
        tell(&StoryboardViewModel::storageProblem,
             tr("The stored storyboard \"%1\" holds more than the program takes: at most %2 slides, each a path "
                "shorter than %3 bytes. The slides it can take are restored.")
                     .arg(messagePath(QDir::toNativeSeparators(damage.path)))
                     .arg(StoryboardFile::maxSlides)
                     .arg(StoryboardFile::maxPathBytes + 1) +
                 QLatin1Char('\n') + tr("It is left as it is; the storyboard is stored in a new file from now on."));
    // A damaged file, or one beyond what the program takes, is not written
    // over: the first save makes the file (a new one for the latter).
    if (readCleanly(read))
        restored_ = read.entries;
    if (!damage.unreadable.isEmpty())
        tell(&StoryboardViewModel::storageProblem,
             tr("The stored storyboard \"%1\" could not be read: %2.")
                     .arg(messagePath(QDir::toNativeSeparators(damage.path)), damage.unreadable) +
                 QLatin1Char('\n') + tr("It is left as it is; the storyboard is stored in a new file from now on."));
    if (damage.damaged)
        tell(&StoryboardViewModel::storyboardDamaged,
             tr("The stored storyboard could not be read to its end. Slides restored from it: %n.", nullptr,
                int(read.entries.size())) +
                 QLatin1Char('\n') +
                 tr("The file as it was is kept as \"%1\".")
                     .arg(messagePath(QDir::toNativeSeparators(damage.keptAt))));
}

void StoryboardViewModel::bringRestored(int most)
{
    Q_ASSERT(slideshow_);
    const int first = int(slideList_->count());
    const int count = std::min(most, int(toBring_.size()));
    // The last restored stays current, unless the user chose another (the
    // view's grid makes the first current as an empty list fills).
    const bool lastCurrent = index_ == first - 1;
    // Each shows in its place at once; its look holds it (missing, in a
    // folder that may not be entered, no longer readable), opens it (and a
    // failed opening holds it too) or walks the folder now there as an add
    // would. One change of the engine and the list for the part.
    const std::vector<kestrel::slideshow2::slide_ptr> slides =
        slideshow_->insert_slides(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    ComponentModel::ObjectList made;
    made.reserve(count);
    for (int i = 0; i < count; ++i)
        made.append(makeSlide(slides[std::size_t(i)], toBring_[i].filePath, toBring_[i].settings,
                              SlideViewModel::OpenWhenAsked));
    toBring_.remove(0, count);
    if (count > 0)
        slideList_->insertRange(first, made);
    for (const QSharedPointer<QObject>& slide : std::as_const(made)) {
        restoring_.insert(slide.data());
        lookLater(slide.data(), Purpose::Restore);
    }
    if (lastCurrent)
        setIndex(first + count - 1);
    if (!toBring_.isEmpty()) {
        bringTimer_.start();
        return;
    }
    // In: what was chosen meanwhile comes after.
    for (const ChosenMeanwhile& chosen : std::exchange(waitingChosen_, {}))
        chosen.purpose == Purpose::Insert ? insertSlide(chosen.path, chosen.settings)
                                          : addSlide(chosen.path, chosen.settings);
    updateLoading();
    updateActions();
}

void StoryboardViewModel::updateLoading()
{
    const bool loading = !unreported_.isEmpty() || !leaving_.isEmpty() || restoreUnderWay() || !arrivals_.isEmpty();
    if (loading != loading_) {
        loading_ = loading;
        emit loadingChanged(loading_);
    }
    if (!loading_) {
        scheduleSave();
        if (!leftOut_.isEmpty() || !away_.isEmpty() || !damaged_.isEmpty())
            scheduleLeftOutReport();
    }
    updateWaiting();
    armPatience();
}

QStringList StoryboardViewModel::waitingPhotos() const
{
    QStringList paths;
    for (int i = 0; i < slideList_->count() && paths.size() < waiting_.size(); ++i)
        if (waiting_.contains(slideAt(i)))
            paths << slideAt(i)->filePath();
    return paths;
}

void StoryboardViewModel::startWaiting(const QObject* slide)
{
    unreported_.remove(slide);
    waiting_.insert(slide);
    updateLoading();
}

void StoryboardViewModel::checkPatience()
{
    // A slide whose photo answered and whose report is still queued is
    // about to settle: it goes on counting as loading.
    for (auto each = unreported_.begin(); each != unreported_.end();) {
        const auto* slide = static_cast<const SlideViewModel*>(each.key());
        // A slide whose look has not answered waits no more than the
        // look's patience: it goes on counting as loading meanwhile; so does
        // one whose file system has not kept it waiting (a busy machine).
        // An opening given up was kept waiting, though the wait is over.
        if (each.value().hasExpired() && slide->state() == SlideViewModel::InitState &&
            !pendingLooks_.contains(slide) && !leaving_.contains(slide) &&
            (slide->givenUp() || keptWaiting(slide->filePath()))) {
            qWarning().noquote() << QStringLiteral("[StoryboardViewModel] waiting for %1: no answer within %2 s")
                                        .arg(slide->filePath())
                                        .arg(openPatience.count());
            waiting_.insert(slide);
            each = unreported_.erase(each);
        } else {
            ++each;
        }
    }
    updateLoading();
}

void StoryboardViewModel::armPatience()
{
    if (unreported_.isEmpty() && waiting_.isEmpty()) {
        patience_.stop();
        return;
    }
    // A deadline set since the timer was armed comes later than the one it
    // was armed for.
    if (patience_.isActive())
        return;
    // While photos wait, why they wait may change (a lease found on the
    // way): the text is looked at again now and then.
    qint64 next = 1000;
    for (const QDeadlineTimer& deadline : std::as_const(unreported_))
        next = std::min(next, deadline.hasExpired() ? qint64(patienceLookAgain.count()) : deadline.remainingTime());
    // A report on its way is given a moment.
    patience_.start(int(std::max<qint64>(next, 50)));
}

void StoryboardViewModel::updateWaiting()
{
    const QStringList paths = waitingPhotos();
    const QString text = paths.isEmpty() ? QString()
                                         : waitingMessage(QFileInfo(paths.first()).fileName(),
                                                          whyWaitingFor(paths.first()), int(paths.size()) - 1);
    if (text == waitingText_)
        return;
    waitingText_ = text;
    emit waitingTextChanged(waitingText_);
}

void StoryboardViewModel::leaveOut(const QString& path, const QString& reason, quint64 rank)
{
    qWarning().noquote() << QStringLiteral("[StoryboardViewModel] left out: %1: %2").arg(path, reason);
    leftOut_.append({rank, {path, reason}});
    scheduleLeftOutReport();
}

void StoryboardViewModel::holdLater(const SlideViewModel* slide, const QString& reason, quint64 rank)
{
    const QString shown = shownPath(slide->filePath());
    qWarning().noquote()
        << QStringLiteral("[StoryboardViewModel] left out: %1: %2; kept in the storyboard for when it is back")
               .arg(shown, reason);
    leaving_.insert(slide, {slide->filePath(), slide->settings()});
    away_.append({rank, {shown, reason}});
    if (!leaveTimer_.isActive())
        leaveTimer_.start();
    scheduleLeftOutReport();
}

void StoryboardViewModel::leaveHeld()
{
    if (leaving_.isEmpty())
        return;
    Q_ASSERT(slideshow_);
    // One pass over the list: the runs of neighbours that leave, each
    // slide's entry (and those held after it) kept after the slide before
    // its run, as if they had left one by one.
    struct Run {
        int first;
        int count;
    };
    QList<Run> runs;
    int leftBeforeCurrent = 0;
    for (int i = 0; i < slideList_->count(); ++i) {
        const QObject* slide = slideAt(i);
        const auto leaving = leaving_.constFind(slide);
        if (leaving == leaving_.cend())
            continue;
        if (runs.isEmpty() || runs.last().first + runs.last().count != i)
            runs.append({i, 0});
        ++runs.last().count;
        const QList<StoryboardEntry> heldAfter = held_.take(slide);
        QList<StoryboardEntry>& kept = held_[anchorBefore(runs.last().first)];
        kept.append(*leaving);
        kept += heldAfter;
        ++heldCount_;
        restoring_.remove(slide);
        if (i < index_)
            ++leftBeforeCurrent;
    }
    leaving_.clear();
    // From the last run back, so that the positions of the others hold.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        slideshow_->remove_slides(static_cast<std::size_t>(run->first), static_cast<std::size_t>(run->count));
        slideList_->removeRange(run->first, run->count);
    }
    // What the view's grid does with its current item: the same photo stays
    // current, or the one now in its place, or the new last one.
    if (index_ >= 0)
        setIndex(std::min(index_ - leftBeforeCurrent, int(slideList_->count()) - 1));
}

const QObject* StoryboardViewModel::anchorBefore(int position) const
{
    return position > 0 ? slideList_->at(position - 1).data() : nullptr;
}

void StoryboardViewModel::noteDamaged(const QString& path, const QString& reason)
{
    const QString shown = shownPath(path);
    qWarning().noquote() << QStringLiteral("[StoryboardViewModel] damaged: %1: %2").arg(shown, reason);
    damaged_.append({shown, reason});
    scheduleLeftOutReport();
}

QList<NamedFile> StoryboardViewModel::inOrder(QList<RankedFile> files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const RankedFile& a, const RankedFile& b) { return a.rank < b.rank; });
    QList<NamedFile> named;
    named.reserve(files.size());
    for (const RankedFile& each : std::as_const(files))
        named.append(each.file);
    return named;
}

void StoryboardViewModel::scheduleLeftOutReport()
{
    if (reportPending_)
        return;
    reportPending_ = true;
    QMetaObject::invokeMethod(this, &StoryboardViewModel::reportLeftOut, Qt::QueuedConnection);
}

void StoryboardViewModel::reportLeftOut()
{
    reportPending_ = false;
    // Photos still opening may fail too: one message once they settle.
    if (loading_)
        return;
    if (!away_.isEmpty()) {
        const int count = int(away_.size());
        const QString message = fileListMessage(tr("These files were left out:", nullptr, count), inOrder(away_)) +
                                QStringLiteral("\n\n") +
                                tr("They are kept in the storyboard for when they are back: they come back at a "
                                   "later start where they are found. Remove them from the storyboard for good?",
                                   nullptr, count);
        away_.clear();
        emit photosAway(message, count);
    }
    if (leftOut_.isEmpty() && damaged_.isEmpty())
        return;
    QStringList parts;
    if (!leftOut_.isEmpty())
        parts << fileListMessage(tr("These files were left out:", nullptr, int(leftOut_.size())), inOrder(leftOut_));
    if (!damaged_.isEmpty())
        parts << fileListMessage(tr("These photos are damaged; they show only as far as they could be read:", nullptr,
                                    int(damaged_.size())),
                                 damaged_);
    leftOut_.clear();
    damaged_.clear();
    emit filesLeftOut(parts.join(QStringLiteral("\n\n")));
}

void StoryboardViewModel::scheduleSave()
{
    if (savePending_)
        return;
    savePending_ = true;
    QMetaObject::invokeMethod(this, &StoryboardViewModel::save, Qt::QueuedConnection);
}

void StoryboardViewModel::updateActions()
{
    const bool current = isSlideIndex(index_);
    removeSlideAction_.setEnabled(index_ != -1);
    clearAction_.setEnabled(slideList_->count() > 0);
    rotateSlideCwAction_.setEnabled(current && slideAt(index_)->rotateCwAction()->isEnabled());
    rotateSlideAcwAction_.setEnabled(current && slideAt(index_)->rotateAcwAction()->isEnabled());
}

void StoryboardViewModel::onSlideListChanged(ComponentModel::ListChangedSignalArgs args)
{
    using Action = ComponentModel::ListChangedSignalArgs::Action;
    const Action action = args.action();
    if (action == Action::Remove || action == Action::Replace || action == Action::Clear) {
        for (const QSharedPointer<QObject>& item : args.oldItems()) {
            leaving_.remove(item.data());
            unreported_.remove(item.data());
            waiting_.remove(item.data());
            pendingLooks_.remove(item.data());
        }
    }
    if (action == Action::Add || action == Action::Replace) {
        for (const QSharedPointer<QObject>& item : args.newItems()) {
            SlideViewModel* slide = qobject_cast<SlideViewModel*>(item.data());
            if (slide->state() == SlideViewModel::InitState)
                unreported_.insert(slide, QDeadlineTimer(openPatience));
            slide->setListener(this, this);
        }
    }
    updateLoading();
    updateActions();
}

void StoryboardViewModel::slideStateChanged(SlideViewModel* slide, SlideViewModel::State state)
{
    // Queued: a slide that failed is removed, which must not happen inside
    // its own call. The guard tells a report of a slide since deleted from
    // one of a new slide at the same address.
    QMetaObject::invokeMethod(
        this, [this, reporter = QPointer<SlideViewModel>(slide), state] { onSlideStateChanged(reporter.data(), state); },
        Qt::QueuedConnection);
}

void StoryboardViewModel::onSlideStateChanged(SlideViewModel* reporter, SlideViewModel::State state)
{
    // A slide no longer in the list (or deleted: null) counts no more.
    const int position = reporter ? slideList_->indexOf(reporter) : -1;
    const SlideViewModel* slide = position >= 0 ? slideAt(position) : nullptr;
    unreported_.remove(slide);
    waiting_.remove(slide);
    if (state == SlideViewModel::ErrorState && slide && slide->state() == SlideViewModel::ErrorState) {
        // A restored photo that cannot be read now may be readable at a
        // later start: its entry stays in its place.
        if (restoring_.contains(slide)) {
            holdLater(slide, slide->failureReason());
        } else {
            leaveOut(shownPath(slide->filePath()), slide->failureReason());
            removeAt(position);
        }
    } else if (state == SlideViewModel::DoneState && slide) {
        restoring_.remove(slide);
        if (!slide->damageReason().isEmpty())
            noteDamaged(slide->filePath(), slide->damageReason());
    }
    updateLoading();
    updateActions();
}

void StoryboardViewModel::removeAt(int position)
{
    Q_ASSERT(slideshow_);
    const QObject* slide = slideAt(position);
    restoring_.remove(slide);
    if (held_.contains(slide))
        held_[anchorBefore(position)] += held_.take(slide);
    slideshow_->remove_slide(static_cast<std::size_t>(position));
    slideList_->remove(position);
    // What the view's grid does with its current item: the same photo stays
    // current, or the one now in its place, or the new last one.
    if (position < index_)
        setIndex(index_ - 1);
    else if (index_ >= slideList_->count())
        setIndex(slideList_->count() - 1);
}

bool StoryboardViewModel::isSlideIndex(int index) const { return index >= 0 && index < slideList_->count(); }

SlideViewModel* StoryboardViewModel::slideAt(int index) const
{
    return static_cast<SlideViewModel*>(slideList_->at(index).data());
}

QSharedPointer<QObject> StoryboardViewModel::makeSlide(const kestrel::slideshow2::slide_ptr& slide,
                                                       const QString& path, const SlideSettings& settings,
                                                       SlideViewModel::Opening opening)
{
    return QSharedPointer<QObject>(new SlideViewModel(slide, path, settings, photoManager_, photos_, opening));
}

} // namespace ViewModel
