#pragma once

#include "config/app_config.h"

#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace twk::root {
class RootProviderScope;
}

namespace twk::test {

// Routes declared for tests on first use, each showing a blank screen with no
// controls of its own.
QString placeholderRoute(int which = 0);

// A view with App's engine set-up; every warning of the engine or of Qt while
// it lives is collected. App's own diagnostics (categories "twk.*") are
// expected output; everything else at warning level or above counts.
class QmlHarness {
public:
    QmlHarness();
    // With the settings adjusted before the engine's scope is made (a fake
    // backend's address, say).
    explicit QmlHarness(const std::function<void(AppConfig &)> &configure);
    ~QmlHarness();
    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    // Loads and shows `url`; false when it does not load or is never exposed.
    bool show(const QUrl &url);
    // Shows `url` and waits until the window takes keyboard input.
    bool showActive(const QUrl &url);
    QStringList problems() const;

    QTemporaryDir dir;
    AppConfig config;
    std::unique_ptr<QQuickView> view;
    root::RootProviderScope *scope = nullptr;
    QStringList engineWarnings;
};

// The first object below `root` with the given name, popups included.
template<class T = QQuickItem> T *findNamed(QObject *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// The first item below `root` in the visual tree with the given name
// (delegates of views and repeaters are not QObject children).
QQuickItem *findItem(QQuickItem *root, const char *name);

// A click at the centre of a visible item, as a user would make it.
void clickItem(QQuickView &view, QQuickItem *item);

// The object name of the window's focused item, or of its nearest named
// ancestor (a control's inner text input has no name of its own).
QString focusedName(QQuickView &view);

} // namespace twk::test
