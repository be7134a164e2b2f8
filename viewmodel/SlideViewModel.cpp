#include "viewmodel/SlideViewModel.h"

#include "viewmodel/FileRefusalText.h"
#include "viewmodel/WaitingFiles.h"

#include "componentmodel/EventTypes.h"
#include "componentmodel/GuardedReceiver.h"
#include "componentmodel/ImageProvider.h"
#include "multimedia/PictureImage.h"

#include "files/DTFailureReason.h"
#include "files/DTReadInterruption.h"
#include "slideshow2/DTCancelOpen.h"
#include "slideshow2/DTSlide.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QUuid>
#include <QtDebug>

#include <exception>
#include <string>

namespace ViewModel {

namespace {

// The engine's answer to the photo open: 0 opened, anything else not.
class OpenEvent : public QEvent {
public:
    explicit OpenEvent(int error) : QEvent(ComponentModel::EventTypes::photoOpened), error(error) {}
    const int error;
};

// Runs on a photo manager worker; copies share the one mailbox.
struct OpenFunctor {
    std::shared_ptr<ComponentModel::GuardedReceiver> mailbox;

    void operator()(kestrel::slideshow2::slide::OpenResult result) const
    {
        mailbox->post(std::make_unique<OpenEvent>(result));
    }
};

void registerStateType()
{
    static const int id = qRegisterMetaType<SlideViewModel::State>("ViewModel::SlideViewModel::State");
    Q_UNUSED(id);
}

} // namespace

SlideViewModel::SlideViewModel(kestrel::slideshow2::slide_ptr slide, const QString& filePath, const SlideSettings& settings,
                               kestrel::slideshow2::photo_manager_ptr photoManager,
                               QSharedPointer<ComponentModel::ImageProvider> photos, Opening opening,
                               QObject* parent)
    : QObject(parent), slide_(std::move(slide)), photos_(std::move(photos)), filePath_(filePath),
      settings_(settings), mailbox_(std::make_shared<ComponentModel::GuardedReceiver>(this))
{
    registerStateType();
    photoManager_ = photoManager;
    if (opening == OpenAtOnce)
        openPhoto();
}

void SlideViewModel::openPhoto()
{
    if (openStarted_ || !slide_)
        return;
    openStarted_ = true;
    startOpen(photoManager_.lock());
}

SlideViewModel::~SlideViewModel()
{
    mailbox_->close();
    if (openHandle_)
        kestrel::slideshow2::cancel_open(openHandle_);
    if (!photoId_.isEmpty() && photos_)
        photos_->setImage(photoId_, QImage());
}

void SlideViewModel::startOpen(const kestrel::slideshow2::photo_manager_ptr& photoManager)
{
    const std::string path = filePath_.toUtf8().toStdString();
    const QByteArray properties = settings_.text().toLatin1();
    try {
        openHandle_ = slide_->open_photo(photoManager, path, kestrel::media_settings_ptr(), OpenFunctor{mailbox_},
                                         std::string(properties.constData(), properties.size()));
    } catch (const std::exception& error) {
        // Answered like a photo that failed, once the storyboard listens.
        qWarning().noquote() << "[SlideViewModel] the photo could not be queued:" << filePath_ << error.what();
        failureReason_ = QString::fromStdString(kestrel::errors::reason_of(std::current_exception()));
        mailbox_->post(std::make_unique<OpenEvent>(kestrel::slideshow2::slide::not_opened));
    }
}

bool SlideViewModel::event(QEvent* event)
{
    // Before the event is read, so that race checkers see the worker's
    // writes to it; one uncontended lock for any event.
    mailbox_->delivered();
    // Other events (queued calls, deleteLater) are QObject's business.
    if (event->type() != ComponentModel::EventTypes::photoOpened)
        return QObject::event(event);
    finishOpen(static_cast<OpenEvent*>(event)->error);
    return true;
}

void SlideViewModel::retryOpen()
{
    if (const kestrel::slideshow2::photo_manager_ptr manager = photoManager_.lock())
        startOpen(manager);
}

void SlideViewModel::finishOpen(int error)
{
    // The engine may answer twice only if someone opened the slide again.
    if (state_ != InitState)
        return;
    if (error != kestrel::slideshow2::slide::opened) {
        const kestrel::refused_file failure = slide_ ? slide_->open_failure() : kestrel::refused_file();
        // Still opening, as far as anyone can tell: asked again later.
        if (failureReason_.isEmpty() && doesNotAnswer(failure.refusal)) {
            givenUp_ = true;
            // A timer of its own would cost each of thousands of slides.
            QTimer::singleShot(askAgainAfter, this, &SlideViewModel::retryOpen);
            if (Listener* told = listener())
                told->slideOpeningGivenUp();
            emit openingGivenUp();
            return;
        }
        if (failureReason_.isEmpty())
            failureReason_ = refusalText(failure);
        if (failureReason_.isEmpty())
            failureReason_ = tr("cannot be opened");
        setState(ErrorState);
        return;
    }
    damageReason_ = QString::fromStdString(slide_->photo_damage());
    readSettings();
    updateThumbnail();
    for (QAction* action : {rotateCwAction_.get(), rotateAcwAction_.get()})
        if (action)
            action->setEnabled(true);
    setState(DoneState);
}

void SlideViewModel::setState(State state)
{
    state_ = state;
    if (Listener* told = listener())
        told->slideStateChanged(this, state_);
    emit stateChanged(state_);
}

void SlideViewModel::setListener(Listener* listener, QObject* object)
{
    listener_ = listener;
    listenerObject_ = object;
}

QAction* SlideViewModel::turnAction(std::unique_ptr<QAction>& action, void (SlideViewModel::*turn)())
{
    if (!action) {
        action = std::make_unique<QAction>(this);
        action->setEnabled(state_ == DoneState);
        connect(action.get(), &QAction::triggered, this, turn);
    }
    return action.get();
}

void SlideViewModel::rotateCw() { rotate(1); }

void SlideViewModel::rotateAcw() { rotate(3); }

void SlideViewModel::rotate(int code)
{
    if (state_ != DoneState)
        return;
    turnsAsked_.append(code);
    if (!turning_)
        turnNext();
}

void SlideViewModel::turnNext()
{
    turning_ = !turnsAsked_.isEmpty();
    if (!turning_)
        return;
    const int code = turnsAsked_.takeFirst();
    if (!turns_)
        turns_ = std::make_unique<BackgroundLooks>();
    turns_->run([this, slide = slide_, path = filePath_, code]() -> BackgroundLooks::Answer {
        std::string failure;
        try {
            slide->rotate(code);
        } catch (const kestrel::read_interrupted&) {
            throw;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Runs only while this view model lives.
        return [this, path, failure] {
            // The file changed or went since it was opened; the engine
            // keeps what it could, and the text below says what that is.
            if (!failure.empty())
                qWarning().noquote() << "[SlideViewModel] the photo could not be turned:" << path << failure.c_str();
            readSettings();
            updateThumbnail();
            if (Listener* told = listener())
                told->slideChanged();
            emit changed();
            turnNext();
        };
    });
}

void SlideViewModel::readSettings()
{
    // One byte per character, so that the engine gets back exactly its text.
    const std::string text = slide_->get_properties();
    settings_ = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void SlideViewModel::updateThumbnail()
{
    if (!photoId_.isEmpty()) {
        photos_->setImage(photoId_, QImage());
        photoId_.clear();
    }
    kestrel::video_data_ptr picture;
    try {
        picture = slide_->thumbnail();
    } catch (const std::exception& error) {
        qWarning().noquote() << "[SlideViewModel] no thumbnail for" << filePath_ << error.what();
    }
    // No picture, or one Qt cannot read whole, leaves the slide without a
    // thumbnail.
    const QImage image = Multimedia::imageOfPicture(picture);
    if (!image.isNull()) {
        photoId_ = QUuid::createUuid().toString();
        photos_->setImage(photoId_, image);
    }
    // The store keeps the thumbnail from now on (on disk for thousands):
    // the engine's copy would hold them all in memory.
    if (picture)
        slide_->release_thumbnail(picture);
    emit photoIdChanged(photoId_);
}

} // namespace ViewModel
