#include "video/setup_assets.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace twk::setup {

namespace {

const QString kAssetRoot = QStringLiteral(":/qt/qml/Tarnwick/Setup/assets/");

} // namespace

SetupAssets::SetupAssets(QObject *parent)
    : QObject(parent)
{ }

QUrl SetupAssets::url(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(kAssetRoot + path).isFile())
        return {};
    return QUrl(QStringLiteral("qrc") + kAssetRoot + path);
}

QUrl SetupAssets::clipUrl(const QString &asset)
{
    return url(asset + QLatin1String(kClipSuffix));
}

QUrl SetupAssets::stillUrl(const QString &asset)
{
    return url(asset + QLatin1String(kStillSuffix));
}

void SetupAssets::copyText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace twk::setup
