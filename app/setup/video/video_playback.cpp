#include "video/video_playback.h"

namespace twk::setup {

MediaPlayback::MediaPlayback(QObject *parent)
    : VideoPlayback(parent)
{
    player_.setLoops(QMediaPlayer::Infinite);
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
            fail(QStringLiteral("invalid media"));
        } else if (!settled_ &&
            (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                status == QMediaPlayer::BufferingMedia)) {
            settled_ = true;
            emit loaded();
        }
    });
    connect(&player_, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &message) { fail(message); });
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, &VideoPlayback::playingChanged);
}

MediaPlayback::~MediaPlayback()
{
    player_.stop();
}

void MediaPlayback::load(const QUrl &source)
{
    // Without a media back end (no GStreamer plug-ins) nothing would ever load.
    if (!player_.isAvailable()) {
        fail(QStringLiteral("no media back end"));
        return;
    }
    if (source.isEmpty()) {
        fail(QStringLiteral("no such clip"));
        return;
    }
    player_.setSource(source);
}

void MediaPlayback::play()
{
    player_.play();
}

void MediaPlayback::pause()
{
    player_.pause();
}

void MediaPlayback::seekToStart()
{
    player_.setPosition(0);
}

bool MediaPlayback::isPlaying() const
{
    return player_.playbackState() == QMediaPlayer::PlayingState;
}

void MediaPlayback::setVideoOutput(QObject *output)
{
    player_.setVideoOutput(output);
}

void MediaPlayback::fail(const QString &reason)
{
    settled_ = true;
    emit failed(reason);
}

} // namespace twk::setup
