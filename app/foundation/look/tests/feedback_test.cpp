/*
 * Drives a QML harness that runs an operation behind a blocking dialog and records what happened
 * in its own properties. The tests start a run by method name, poll until `done` is set, then read
 * the recorded calls, value or error. The cases are a returned value, a thrown or rejected error,
 * and a dialog closed too early.
 */
#include "look_test_support.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

using twk::look::test::pollUntil;
using twk::look::test::RecordingEngine;

namespace {

// The harness item in a shown window whose drawn frames it counts.
class BlockingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(480, 320);
        QQmlComponent component(
            &engine_.engine(), QUrl::fromLocalFile(QStringLiteral(TWK_LOOK_TEST_QML_DIR "/BlockingHarness.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        harness_ = qobject_cast<QQuickItem *>(component.create());
        ASSERT_NE(harness_, nullptr);
        harness_->setParentItem(window_->contentItem());
        // Counts drawn frames on the harness itself, so it can note how many had appeared when the
        // operation began. With the harness as context, the connection ends when the harness is
        // deleted.
        QObject::connect(window_.get(), &QQuickWindow::frameSwapped, harness_,
            [this] { harness_->setProperty("frames", harness_->property("frames").toInt() + 1); });
        window_->show();
    }

    void TearDown() override
    {
        // The window's content item is only the visual parent, so the fixture deletes the harness
        // itself, before the window goes.
        delete harness_;
        window_.reset();
    }

    void call(const char *method) { QMetaObject::invokeMethod(harness_, method); }
    QVariant prop(const char *name) const { return harness_->property(name); }
    bool waitDone()
    {
        return pollUntil([this] { return prop("done").toBool(); });
    }

    // Finds a visible dialog under the window or under the harness, as it may belong to either
    // object tree. QML adds a suffix to the class names it generates, hence the match on the
    // beginning. Null means none is open.
    QObject *openDialog() const
    {
        for (QObject *o : window_->findChildren<QObject *>())
            if (QString::fromLatin1(o->metaObject()->className())
                    .startsWith(QLatin1String("BlockingOperationDialog")) &&
                o->property("visible").toBool())
                return o;
        for (QObject *o : harness_->findChildren<QObject *>())
            if (QString::fromLatin1(o->metaObject()->className())
                    .startsWith(QLatin1String("BlockingOperationDialog")) &&
                o->property("visible").toBool())
                return o;
        return nullptr;
    }

    RecordingEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem *harness_ = nullptr;
};

} // namespace

TEST_F(BlockingDialogTest, RunsTheOperationOnceAfterTheFirstFrameAndReturnsItsValue)
{
    call("runValue");
    // Nothing runs while the dialog is being built.
    EXPECT_EQ(prop("calls").toInt(), 0);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(prop("calls").toInt(), 1);
    EXPECT_EQ(prop("value").toInt(), 42);
    EXPECT_GE(prop("framesAtStart").toInt(), 1);
    EXPECT_TRUE(pollUntil([this] { return openDialog() == nullptr; }));
    EXPECT_TRUE(engine_.warnings().isEmpty()) << engine_.warnings().join('\n').toStdString();
}

TEST_F(BlockingDialogTest, RethrowsTheSameErrorWithItsStack)
{
    // Both rounds share one harness, so a count of 1 in the second means that counting starts
    // afresh with each run.
    for (const char *method : {"runThrowing", "runRejecting"}) {
        SCOPED_TRACE(method);
        call(method);
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(prop("calls").toInt(), 1);
        EXPECT_TRUE(prop("sameError").toBool());
        EXPECT_FALSE(prop("stack").toString().isEmpty());
        EXPECT_TRUE(pollUntil([this] { return openDialog() == nullptr; }));
    }
}

TEST_F(BlockingDialogTest, ClosedBeforeCompletionFailsAndDropsTheLateOutcome)
{
    call("runPending");
    // Wait until the operation has begun, so that the close hits a run that is under way and
    // unsettled.
    ASSERT_TRUE(pollUntil([this] { return prop("calls").toInt() == 1; }));
    QObject *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(
        prop("errorText").toString(), QStringLiteral("Error: Blocking operation dialog closed before completion."));
    // The operation finishing later changes nothing.
    const QJSValue resolve = prop("pendingResolve").value<QJSValue>();
    ASSERT_TRUE(resolve.isCallable());
    QJSValue(resolve).call({QJSValue(7)});
    // Promise reactions may arrive later, so a few event rounds let a late 7 through if it were
    // not dropped.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_NE(prop("value").toInt(), 7);
}
