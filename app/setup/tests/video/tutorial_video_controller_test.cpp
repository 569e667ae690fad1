#include "video/setup_assets.h"
#include "video/tutorial_video_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QStringList>

#include <memory>

namespace twk::setup {
namespace {

// A player that records what the controller asks of it.
class FakePlayback : public VideoPlayback {
public:
    struct Log {
        QUrl loaded;
        QStringList calls;
        bool playing = false;
        bool destroyed = false;
    };
    explicit FakePlayback(std::shared_ptr<Log> log)
        : log_(std::move(log))
    { }
    ~FakePlayback() override { log_->destroyed = true; }

    void load(const QUrl &source) override { log_->loaded = source; }
    void play() override
    {
        log_->calls << QStringLiteral("play");
        log_->playing = true;
        emit playingChanged();
    }
    void pause() override
    {
        log_->calls << QStringLiteral("pause");
        log_->playing = false;
        emit playingChanged();
    }
    void seekToStart() override { log_->calls << QStringLiteral("seek"); }
    bool isPlaying() const override { return log_->playing; }
    void setVideoOutput(QObject *) override { }

    void finishLoading() { emit loaded(); }
    void breakDown() { emit failed(QStringLiteral("decoder error")); }

private:
    std::shared_ptr<Log> log_;
};

struct Fixture {
    std::shared_ptr<FakePlayback::Log> log = std::make_shared<FakePlayback::Log>();
    FakePlayback *playback = nullptr;
    std::unique_ptr<TutorialVideoController> video;

    explicit Fixture(const QString &asset = QStringLiteral("welcome/enable-proxy"))
    {
        video = std::make_unique<TutorialVideoController>([this] {
            auto p = std::make_unique<FakePlayback>(log);
            playback = p.get();
            return p;
        });
        video->setAsset(asset);
        video->start();
    }
    QStringList takeCalls() { return std::exchange(log->calls, {}); }
};

// Each card's clip and still are in the module's resources, and the still decodes.
TEST(SetupAssets, EveryTutorialClipAndStillIsThere)
{
    for (const char *asset : {"welcome/enable-network-extension", "welcome/re-enable-network-extension",
             "welcome/enable-background-service", "welcome/install-ca", "welcome/enable-proxy"}) {
        const QString name = QString::fromLatin1(asset);
        const QUrl clip = SetupAssets::clipUrl(name);
        ASSERT_FALSE(clip.isEmpty()) << asset;
        EXPECT_TRUE(clip.toString().endsWith(QLatin1String(".webm"))) << asset;
        QFile file(QLatin1Char(':') + clip.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << asset;
        // An EBML header: a WebM/Matroska file, not a pointer or an empty file.
        EXPECT_EQ(file.read(4), QByteArray::fromHex("1a45dfa3")) << asset;
        EXPECT_FALSE(QImage(QLatin1Char(':') + SetupAssets::stillUrl(name).path()).isNull()) << asset;
    }
    EXPECT_TRUE(SetupAssets::clipUrl(QStringLiteral("welcome/no-such-clip")).isEmpty());
    EXPECT_TRUE(SetupAssets::url(QString()).isEmpty());
}

TEST(TutorialVideoController, LoadsItsClipAndPlaysOnceLoaded)
{
    Fixture f;
    EXPECT_EQ(f.log->loaded, SetupAssets::clipUrl(QStringLiteral("welcome/enable-proxy")));
    EXPECT_FALSE(f.video->ready());
    EXPECT_TRUE(f.takeCalls().isEmpty()); // nothing plays before the clip is there

    f.playback->finishLoading();
    EXPECT_TRUE(f.video->ready());
    EXPECT_FALSE(f.video->failed());
    EXPECT_EQ(f.takeCalls(), QStringList {"play"});
    EXPECT_TRUE(f.video->playing());
}

// The permission read before loading ends is applied when it does.
TEST(TutorialVideoController, APageLeftBeforeLoadingEndsStaysPausedAtTheStart)
{
    Fixture f;
    f.video->setPlayAllowed(false);
    EXPECT_TRUE(f.takeCalls().isEmpty());
    f.playback->finishLoading();
    EXPECT_EQ(f.takeCalls(), (QStringList {"pause", "seek"}));
}

TEST(TutorialVideoController, FollowsThePermissionOnlyWhenItChanges)
{
    Fixture f;
    f.playback->finishLoading();
    f.takeCalls();

    const struct {
        bool allowed;
        QStringList calls;
    } steps[] = {
        {true, {}}, // unchanged: already applied
        {false, {"pause", "seek"}}, // page left: pause and rewind
        {false, {}}, // unchanged
        {true, {"play"}}, // page entered
    };
    for (const auto &s : steps) {
        f.video->setPlayAllowed(s.allowed);
        EXPECT_EQ(f.takeCalls(), s.calls) << "allowed " << s.allowed;
    }

    // Already playing (the dialog's play, say): being allowed again adds no play.
    f.video->setPlayAllowed(false);
    f.log->playing = true;
    f.takeCalls();
    f.video->setPlayAllowed(true);
    EXPECT_TRUE(f.takeCalls().isEmpty());
}

TEST(TutorialVideoController, AFailedClipStaysFailedAndIgnoresEveryControl)
{
    Fixture f;
    f.playback->breakDown();
    EXPECT_TRUE(f.video->failed());
    EXPECT_FALSE(f.video->ready());
    f.playback->finishLoading(); // a late report changes nothing
    EXPECT_FALSE(f.video->ready());

    f.video->setPlayAllowed(false);
    f.video->setPlayAllowed(true);
    f.video->togglePlayback();
    f.video->restart();
    EXPECT_TRUE(f.takeCalls().isEmpty());
}

TEST(TutorialVideoController, ADecodingErrorAfterLoadingTurnsTheTileToItsStill)
{
    Fixture f;
    f.playback->finishLoading();
    f.playback->breakDown();
    EXPECT_TRUE(f.video->failed());
    f.takeCalls();
    f.video->setPlayAllowed(false);
    EXPECT_TRUE(f.takeCalls().isEmpty());
}

TEST(TutorialVideoController, TheDialogControlsToggleAndRestart)
{
    Fixture f;
    f.playback->finishLoading();
    f.takeCalls();

    f.video->togglePlayback();
    EXPECT_EQ(f.takeCalls(), QStringList {"pause"});
    // Restart while paused: back to the start, and playing.
    f.video->restart();
    EXPECT_EQ(f.takeCalls(), (QStringList {"seek", "play"}));
    // While playing it only rewinds.
    f.video->restart();
    EXPECT_EQ(f.takeCalls(), QStringList {"seek"});
    f.video->togglePlayback();
    f.video->togglePlayback();
    EXPECT_EQ(f.takeCalls(), (QStringList {"pause", "play"}));
}

TEST(TutorialVideoController, TheTileReleasesItsPlayerWhenItGoes)
{
    Fixture f;
    f.video.reset();
    EXPECT_TRUE(f.log->destroyed);
}

} // namespace
} // namespace twk::setup
