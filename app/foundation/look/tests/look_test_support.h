#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

namespace twk::look::test {

// An engine that imports the module from its resources and records every
// QML warning it or the message handler sees.
class RecordingEngine {
public:
    RecordingEngine();
    ~RecordingEngine();
    QQmlEngine &engine() { return *engine_; }
    const QStringList &warnings() const;

private:
    std::unique_ptr<QQmlEngine> engine_;
};

// Processes events until `done` holds or the deadline passes.
bool pollUntil(const std::function<bool()> &done, std::chrono::milliseconds deadline = std::chrono::seconds(5));

// The application's colour roles by name, as QML receives them.
QVariantMap paletteRoles(bool dark);
QColor role(bool dark, const char *name);

// Renders with a painting function into a transparent image of the given
// logical size at the given scale.
QImage paintToImage(QSizeF size, double scale, const std::function<void(QPainter &, QSizeF)> &paint);

// Saves under the build tree's render folder; returns the path.
QString saveRender(const QImage &image, const QString &name);

// Distance of two colours, the largest channel difference (alpha included).
int colorDistance(QColor a, QColor b);

} // namespace twk::look::test
