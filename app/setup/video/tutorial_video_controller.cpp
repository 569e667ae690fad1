#include "video/tutorial_video_controller.h"

#include "video/setup_assets.h"

#include <QLoggingCategory>

namespace twk::setup {

namespace {

Q_LOGGING_CATEGORY(lcTutorial, "twk.setup.tutorial")

} // namespace

TutorialVideoController::TutorialVideoController(QObject *parent)
    : TutorialVideoController([] { return std::make_unique<MediaPlayback>(); }, parent)
{ }

TutorialVideoController::TutorialVideoController(PlaybackFactory makePlayback, QObject *parent)
    : QObject(parent)
    , makePlayback_(std::move(makePlayback))
{ }

TutorialVideoController::~TutorialVideoController() = default;

void TutorialVideoController::setAsset(const QString &asset)
{
    if (asset_ == asset)
        return;
    asset_ = asset;
    emit assetChanged();
}

QUrl TutorialVideoController::stillSource() const
{
    return SetupAssets::stillUrl(asset_);
}

bool TutorialVideoController::playing() const
{
    return playback_ && playback_->isPlaying();
}

void TutorialVideoController::setVideoOutput(QObject *output)
{
    if (videoOutput_ == output)
        return;
    videoOutput_ = output;
    if (playback_)
        playback_->setVideoOutput(output);
    emit videoOutputChanged();
}

void TutorialVideoController::componentComplete()
{
    start();
}

void TutorialVideoController::start()
{
    if (playback_)
        return;
    playback_ = makePlayback_();
    VideoPlayback *playback = playback_.get();
    connect(playback, &VideoPlayback::playingChanged, this, &TutorialVideoController::playingChanged);
    connect(playback, &VideoPlayback::loaded, this, [this] {
        if (state_.failed || state_.ready)
            return;
        TutorialVideoState next = state_;
        next.ready = true;
        apply(next);
        applyPermission();
    });
    connect(playback, &VideoPlayback::failed, this, [this](const QString &reason) {
        if (state_.failed)
            return;
        // Expected where no media back end exists; the tile shows its still.
        qCDebug(lcTutorial).noquote() << "tutorial clip" << asset_ << "cannot play:" << reason;
        TutorialVideoState next = state_;
        next.failed = true;
        apply(next);
    });
    playback->setVideoOutput(videoOutput_);
    playback->load(SetupAssets::clipUrl(asset_));
}

void TutorialVideoController::setPlayAllowed(bool allowed)
{
    if (state_.playAllowed == allowed)
        return;
    TutorialVideoState next = state_;
    next.playAllowed = allowed;
    apply(next);
    if (state_.ready)
        applyPermission();
}

void TutorialVideoController::togglePlayback()
{
    if (!state_.ready || state_.failed)
        return;
    if (playback_->isPlaying())
        playback_->pause();
    else
        playback_->play();
}

void TutorialVideoController::restart()
{
    if (!state_.ready || state_.failed)
        return;
    playback_->seekToStart();
    if (!playback_->isPlaying())
        playback_->play();
}

void TutorialVideoController::apply(TutorialVideoState next)
{
    if (next == state_)
        return;
    state_ = next;
    emit stateChanged();
}

void TutorialVideoController::applyPermission()
{
    if (state_.failed)
        return;
    if (state_.playAllowed) {
        if (!playback_->isPlaying())
            playback_->play();
    } else {
        playback_->pause();
        playback_->seekToStart();
    }
}

} // namespace twk::setup
