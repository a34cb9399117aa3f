#include "pages/multimedia_video_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <iostream>
#include <limits>
#include <mutex>
#include <utility>

namespace lumora::veyra {

// The newest picture waiting for the main thread; one hand-over is posted at a time, so a busy
// main thread skips pictures instead of queueing them.
struct MultimediaVideoPlayer::FrameHandoff {
    std::mutex mutex;
    QImage latest;
    bool posted = false;
    MultimediaVideoPlayer::ShowFrame show;
    std::function<void()> shown;  // on the main thread, after each picture shown: the clip plays
};

namespace {

// How long a failure told before the clip's first picture waits for one: a back-end's element may fail
// (the audio output of a machine without sound) while the picture starts a moment later all the same.
constexpr int kFirstPictureGraceMs = 1500;

}  // namespace

std::optional<std::string> MultimediaVideoPlayer::backendProblem() {
    // The interface Qt Multimedia's back-end plug-ins declare.
    constexpr const char* kBackendInterface = "org.qt-project.Qt.QPlatformMediaPlugin";
    const QString wanted = qEnvironmentVariable("QT_MEDIA_BACKEND");
    QStringList folders;
    int usable = 0;
    for (const QString& path : QCoreApplication::libraryPaths()) {
        const QDir folder(path + "/multimedia");
        folders << folder.path();
        for (const QString& file : folder.entryList(QDir::Files)) {
            QPluginLoader plugin(folder.filePath(file));
            const QJsonObject meta = plugin.metaData();
            if (meta.value("IID").toString() != QLatin1String(kBackendInterface)) {
                continue;
            }
            const QJsonArray keys = meta.value("MetaData").toObject().value("Keys").toArray();
            const bool named = std::any_of(keys.begin(), keys.end(), [&wanted](const QJsonValue& key) {
                return key.toString().compare(wanted, Qt::CaseInsensitive) == 0;
            });
            if (!wanted.isEmpty() && !named) {
                continue;
            }
            // Without a name Qt picks one by its own order: every candidate must load.
            if (!plugin.load()) {
                return "the Qt Multimedia back-end " + plugin.fileName().toStdString() +
                       " cannot be loaded: " + plugin.errorString().toStdString();
            }
            ++usable;
        }
    }
    if (usable > 0) {
        return std::nullopt;
    }
    const std::string where = folders.join(", ").toStdString();
    if (!wanted.isEmpty()) {
        return "no Qt Multimedia back-end \"" + wanted.toStdString() + "\" (QT_MEDIA_BACKEND) in " + where;
    }
    return "no Qt Multimedia back-end in " + where;
}

MultimediaVideoPlayer::MultimediaVideoPlayer(QObject& receiver, ShowFrame showFrame)
    : receiver_(receiver),
      handoff_(std::make_shared<FrameHandoff>()),
      frameThread_(std::make_unique<QThread>()),
      audio_(std::make_unique<QAudioOutput>()),
      player_(std::make_unique<QMediaPlayer>()) {
    handoff_->show = std::move(showFrame);
    handoff_->shown = [this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) tellPlaying();
    };
    frameThread_->setObjectName("VeyraTutorialFrames");
    frameThread_->start();
    // The sink is made on its thread, so that the backend's waits for it are waits on that thread.
    auto* anchor = new QObject;
    anchor->moveToThread(frameThread_.get());
    QObject::connect(frameThread_.get(), &QThread::finished, anchor, &QObject::deleteLater);
    QVideoSink* sink = nullptr;
    QMetaObject::invokeMethod(
        anchor,
        [this, anchor, &sink] {
            sink = new QVideoSink(anchor);
            QObject::connect(sink, &QVideoSink::videoFrameChanged, anchor,
                             [receiver = &receiver_, handoff = handoff_](const QVideoFrame& frame) {
                                 handOver(receiver, handoff, frame);
                             });
        },
        Qt::BlockingQueuedConnection);

    player_->setAudioOutput(audio_.get());
    player_->setVideoSink(sink);
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, player_.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status != QMediaPlayer::EndOfMedia) {
                             return;
                         }
                         // After the backend has finished its own handling of the end.
                         QTimer::singleShot(0, player_.get(), [this, load = loads_] {
                             if (load == loads_ && onEnd_) {
                                 onEnd_();
                             }
                         });
                     });
    // A clip plays once its picture shows or its time runs, whatever a back-end's element said before.
    QObject::connect(player_.get(), &QMediaPlayer::positionChanged, player_.get(), [this](qint64 position) {
        if (position > 0 && player_->playbackState() == QMediaPlayer::PlayingState) {
            tellPlaying();
        }
    });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, player_.get(),
                     [this](QMediaPlayer::Error, const QString& message) {
                         std::cout << "Warning: Video resource '" << clip_.filename().string()
                                   << "' could not be played: " << message.toStdString() << std::endl;
                         // The back-end's elements may each report one failure: it is told once a load.
                         if (std::exchange(failed_, true)) {
                             return;
                         }
                         if (playingTold_) {
                             if (onError_) onError_(message.toStdString());
                             return;
                         }
                         // Before the first picture: told only if none comes, so that a clip that plays
                         // is never said to fail by the order in which the back-end's news arrives.
                         QTimer::singleShot(kFirstPictureGraceMs, player_.get(),
                                            [this, load = loads_, reason = message.toStdString()] {
                                                if (load == loads_ && !playingTold_ && onError_)
                                                    onError_(reason);
                                            });
                     });
}

void MultimediaVideoPlayer::tellPlaying() {
    if (std::exchange(playingTold_, true)) {
        return;
    }
    if (onPlaying_) {
        onPlaying_();
    }
}

MultimediaVideoPlayer::~MultimediaVideoPlayer() {
    // The player goes first, while the picture thread still answers the backend's waits.
    player_.reset();
    audio_.reset();
    frameThread_->quit();
    frameThread_->wait();
}

void MultimediaVideoPlayer::handOver(QObject* receiver, const std::shared_ptr<FrameHandoff>& handoff,
                                     const QVideoFrame& frame) {
    if (!frame.isValid()) {
        return;
    }
    QImage picture = frame.toImage();
    std::lock_guard lock(handoff->mutex);
    handoff->latest = std::move(picture);
    if (handoff->posted) {
        return;
    }
    handoff->posted = true;
    // The view outlives this thread (the player, which joins it, is destroyed first); an event
    // posted to a view that is gone is dropped with it.
    QMetaObject::invokeMethod(
        receiver,
        [handoff] {
            QImage shown;
            {
                std::lock_guard taken(handoff->mutex);
                shown = std::move(handoff->latest);
                handoff->latest = QImage();
                handoff->posted = false;
            }
            handoff->show(std::move(shown));
            handoff->shown();
        },
        Qt::QueuedConnection);
}

void MultimediaVideoPlayer::load(const std::filesystem::path& clip) {
    ++loads_;
    playingTold_ = false;
    clip_ = clip;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(clip.string()));
    if (url == player_->source() && !failed_) {
        // The same clip again: back to its start without rebuilding the backend's pipeline.
        player_->setPosition(0);
        player_->pause();
        return;
    }
    if (std::exchange(failed_, false)) {
        player_->setSource(QUrl());  // a failed pipeline is not reused
    }
    player_->setSource(url);
}

void MultimediaVideoPlayer::play() { player_->play(); }

void MultimediaVideoPlayer::pause() { player_->pause(); }

void MultimediaVideoPlayer::seekToStart() { player_->setPosition(0); }

double MultimediaVideoPlayer::positionSeconds() const {
    switch (player_->mediaStatus()) {
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::LoadingMedia:
        case QMediaPlayer::InvalidMedia:
            return std::numeric_limits<double>::quiet_NaN();
        default:
            return static_cast<double>(player_->position()) / 1000.0;
    }
}

void MultimediaVideoPlayer::setEndHandler(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }

void MultimediaVideoPlayer::setPlayingHandler(std::function<void()> onPlaying) {
    onPlaying_ = std::move(onPlaying);
}

void MultimediaVideoPlayer::setErrorHandler(std::function<void(const std::string&)> onError) {
    onError_ = std::move(onError);
}

}  // namespace lumora::veyra
