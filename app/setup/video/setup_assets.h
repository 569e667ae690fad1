#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace twk::setup {

// The set-up module's own files (tutorial clips, their stills, the import
// guide's screenshots), served from its resources under "assets/". Screens
// name them relative to that folder: "welcome/enable-proxy",
// "faq/firefox/firefox-manage-certificates.png".
class SetupAssets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The clip's container; Qt Multimedia's GStreamer back end plays WebM/VP8
    // from Debian's base and good plug-ins.
    static constexpr const char *kClipSuffix = ".webm";
    static constexpr const char *kStillSuffix = ".png";

    explicit SetupAssets(QObject *parent = nullptr);

    // The resource URL of `path`, or an empty URL when there is no such file
    // (so that an image shows its placeholder without a load warning).
    Q_INVOKABLE static QUrl url(const QString &path);
    // A tutorial clip and the still image shown in its place when it cannot play.
    Q_INVOKABLE static QUrl clipUrl(const QString &asset);
    Q_INVOKABLE static QUrl stillUrl(const QString &asset);

    // Puts `text` on the system clipboard (the guide's "about:settings").
    Q_INVOKABLE static void copyText(const QString &text);
};

} // namespace twk::setup
