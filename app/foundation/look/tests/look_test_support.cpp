/*
 * Gives the tests a QML engine whose warnings can be read back, a wait that keeps events running,
 * palette colours, and off-screen painting with ways to save and compare the result. Warnings
 * arrive by two routes, the Qt message handler and the engine's own signal, and both append to one
 * list shared by the engines. Constructing an engine empties that list, so a test has to read it
 * before the next engine is made.
 */
#include "look_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QPainter>
#include <QThread>

#ifdef TWK_LOOK_HAVE_APP_COLORS
#include "theme/app_colors.h"
#endif

#include <algorithm>
#include <cstdlib>

namespace twk::look::test {

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
int g_active = 0;

void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const bool fromQml = category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
        message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml"));
    if (fromQml && type >= QtWarningMsg)
        g_warnings.append(message);
    // Passing the message on keeps the normal output, since the recorder listens in and replaces
    // nothing.
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

RecordingEngine::RecordingEngine()
    : engine_(std::make_unique<QQmlEngine>())
{
    g_warnings.clear();
    // Only the first living engine installs the handler. A second install would return
    // recordingHandler itself as the previous one, and forwarding to it would then recurse without
    // end.
    if (g_active++ == 0)
        g_previous = qInstallMessageHandler(recordingHandler);
    // Qt 6.4 does not look in the resources' module root by itself.
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError> &errors) {
        for (const auto &e : errors)
            g_warnings.append(e.toString());
    });
}

RecordingEngine::~RecordingEngine()
{
    // The engine goes first, while the handler is still in place, so messages from its teardown
    // are still seen.
    engine_.reset();
    if (--g_active == 0)
        qInstallMessageHandler(g_previous);
}

const QStringList &RecordingEngine::warnings() const
{
    // This is a reference to the shared list, not a copy. A caller that needs the warnings after
    // another engine is built must copy them.
    return g_warnings;
}

bool pollUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The deadline is looked at after done() has failed, so the condition is tested at least
        // once even with a deadline of zero.
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QVariantMap paletteRoles(bool dark)
{
    QVariantMap out;
#ifdef TWK_LOOK_HAVE_APP_COLORS
    const auto &c = dark ? twk::theme::darkAppColors : twk::theme::lightAppColors;
// The field list expands this once per colour, and the field's own name becomes the key.
#define TWK_ROLE(name) out.insert(QStringLiteral(#name), QColor::fromRgba(c.name));
    TWK_APP_COLOR_FIELDS(TWK_ROLE)
#undef TWK_ROLE
#else
    // Without the theme the renders still need distinct colours.
    const QColor accent = dark ? QColor(0x00, 0xD4, 0xAA) : QColor(0x1F, 0x8A, 0x6B);
    for (const char *name : {"background", "surface", "surfaceRaised", "border", "textPrimary", "textMuted", "accent",
             "accentSoft", "accentBorder", "accentGlow", "barrier"})
        out.insert(QString::fromLatin1(name), accent);
#endif
    return out;
}

QColor role(bool dark, const char *name)
{
    // A name that is not in the map gives an invalid QColor rather than an error.
    return paletteRoles(dark).value(QString::fromLatin1(name)).value<QColor>();
}

QImage paintToImage(QSizeF size, double scale, const std::function<void(QPainter &, QSizeF)> &paint)
{
    // Rounding up keeps a partly covered last pixel: a width of 10.5 at scale 1 gives 11 columns.
    QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    paint(p, size);
    p.end();
    return image;
}

QString saveRender(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(TWK_LOOK_RENDER_DIR));
    const QString path = QStringLiteral(TWK_LOOK_RENDER_DIR "/") + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

int colorDistance(QColor a, QColor b)
{
    // With the maximum, (0, 212, 170) and (10, 210, 170) are 10 apart, not 12.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
        std::abs(a.alpha() - b.alpha())});
}

} // namespace twk::look::test
