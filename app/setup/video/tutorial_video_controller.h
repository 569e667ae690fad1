#pragma once

#include "video/video_playback.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace twk::setup {

// A tutorial tile's state. `playAllowed` is the last play permission read
// from the page's pause scope.
struct TutorialVideoState {
    bool ready = false;
    bool failed = false;
    bool playAllowed = true;

    bool operator==(const TutorialVideoState &) const = default;
};

// The player of one tutorial tile: it loads the tile's clip once the tile is
// complete, looping and muted, and follows the play permission of the page
// it sits on (active: play; inactive: pause and rewind), applying it only
// when it changes and once when the clip has loaded. The player dialog
// borrows it; the tile owns it.
class TutorialVideoController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString asset READ asset WRITE setAsset NOTIFY assetChanged)
    Q_PROPERTY(QUrl stillSource READ stillSource NOTIFY assetChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool playAllowed READ playAllowed WRITE setPlayAllowed NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
public:
    using PlaybackFactory = std::function<std::unique_ptr<VideoPlayback>()>;

    explicit TutorialVideoController(QObject *parent = nullptr);
    TutorialVideoController(PlaybackFactory makePlayback, QObject *parent = nullptr);
    ~TutorialVideoController() override;

    const TutorialVideoState &state() const { return state_; }
    QString asset() const { return asset_; }
    void setAsset(const QString &asset);
    QUrl stillSource() const;
    bool ready() const { return state_.ready; }
    bool failed() const { return state_.failed; }
    bool playAllowed() const { return state_.playAllowed; }
    void setPlayAllowed(bool allowed);
    bool playing() const;
    QObject *videoOutput() const { return videoOutput_; }
    void setVideoOutput(QObject *output);

    // The player dialog's controls.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void restart();

    void classBegin() override { }
    void componentComplete() override;
    // Loads the clip; done by componentComplete for tiles made in QML.
    void start();

signals:
    void assetChanged();
    void stateChanged();
    void playingChanged();
    void videoOutputChanged();

private:
    void apply(TutorialVideoState next);
    void applyPermission();

    PlaybackFactory makePlayback_;
    std::unique_ptr<VideoPlayback> playback_;
    QString asset_;
    TutorialVideoState state_;
    QPointer<QObject> videoOutput_;
};

} // namespace twk::setup
