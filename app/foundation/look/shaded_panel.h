#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace twk::look {

// A soft spot of colour laid like GlowBlob's: a square of `size` at
// `alignment` (−1 … 1 on each axis) whose glow is a blurred disc.
struct PanelGlow {
    QColor color;
    QPointF alignment;
    double size = 0;
    double opacity = 1;
    bool operator==(const PanelGlow &) const = default;
};

struct ShadedPanelSpec {
    std::vector<double> stops; // a vertical gradient, top to bottom
    std::vector<QColor> colors;
    std::vector<PanelGlow> glows;
    bool operator==(const ShadedPanelSpec &) const = default;
};

// The panel at `pixels`, `scale` device pixels to a logical one. The shading
// is worked out in floating point and dithered into 8 bits: a gradient of a
// few levels over hundreds of pixels otherwise shows as bands.
QImage renderShadedPanel(QSize pixels, double scale, const ShadedPanelSpec &spec);

// QML face: `gradientStops` and `gradientColors` as a theme gradient holds
// them, `glows` as a list of {color, x, y, size, opacity}.
class ShadedPanel : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList gradientStops READ gradientStops WRITE setGradientStops NOTIFY changed)
    Q_PROPERTY(QVariantList gradientColors READ gradientColors WRITE setGradientColors NOTIFY changed)
    Q_PROPERTY(QVariantList glows READ glows WRITE setGlows NOTIFY changed)
public:
    explicit ShadedPanel(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QVariantList gradientStops() const { return stops_; }
    QVariantList gradientColors() const { return colors_; }
    QVariantList glows() const { return glows_; }
    void setGradientStops(const QVariantList &v);
    void setGradientColors(const QVariantList &v);
    void setGlows(const QVariantList &v);

signals:
    void changed();

private:
    ShadedPanelSpec spec() const;
    void assign(QVariantList &field, const QVariantList &v);

    QVariantList stops_, colors_, glows_;
    // The last picture, reused while neither its size nor its spec changes.
    QImage cache_;
    ShadedPanelSpec cachedSpec_;
};

} // namespace twk::look
