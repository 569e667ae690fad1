#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace twk::setup {

// What a tutorial tile needs of a video player: a looping, silent clip that
// plays, pauses and rewinds. `loaded` or `failed` tells how loading ended;
// `failed` may also come later, on a decoding error.
class VideoPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void load(const QUrl &source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToStart() = 0;
    virtual bool isPlaying() const = 0;
    // The item that shows the frames (a VideoOutput), or none.
    virtual void setVideoOutput(QObject *output) = 0;

signals:
    void loaded();
    void failed(const QString &reason);
    void playingChanged();
};

// Qt Multimedia's player. No audio output is attached, so the clip is muted
// whatever it holds.
class MediaPlayback : public VideoPlayback {
    Q_OBJECT
public:
    explicit MediaPlayback(QObject *parent = nullptr);
    ~MediaPlayback() override;

    void load(const QUrl &source) override;
    void play() override;
    void pause() override;
    void seekToStart() override;
    bool isPlaying() const override;
    void setVideoOutput(QObject *output) override;

private:
    void fail(const QString &reason);

    QMediaPlayer player_;
    bool settled_ = false;
};

} // namespace twk::setup
