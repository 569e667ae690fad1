#pragma once

#include <QColor>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace twk::look {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
    bool operator==(const BoxShadow &) const = default;

    // The Gaussian a blur radius stands for (the usual 1/√3 rule).
    static double sigmaFor(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0; }
    QVariantMap toVariant() const;
    static BoxShadow fromVariant(const QVariant &v);
};
using ShadowList = QList<BoxShadow>;

struct BoxDecoration {
    QColor color; // fill; transparent for none
    std::optional<QColor> borderColor; // a uniform 1 px line when set
    double radius = 0;
    ShadowList shadows;
    bool operator==(const BoxDecoration &) const = default;
    QVariantMap toVariant() const;
};

ShadowList cardShadows(bool dark);
BoxDecoration cardDecoration(const QColor &surface, const QColor &border, bool dark = true);
BoxDecoration panelDecoration(const QColor &accentSoft, const QColor &accentBorder, double radius);
BoxDecoration outlinedSurfaceDecoration(const QColor &warningSoft, const QColor &warningBorder, double radius);
ShadowList softShadow(const QColor &accentGlow);
ShadowList raisedShadow(const QColor &accentGlow);
ShadowList dialogShadow(bool dark);
// The single shadow of a glow blob of the given size.
BoxShadow glowBlobShadow(const QColor &color, double size, double opacity);

// QML face of the decorations. A palette is any object with the colour
// roles as properties (the theme's colours, or a plain JS object).
class Decorations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QVariantList cardShadows(bool dark) const;
    Q_INVOKABLE QVariantMap cardDecoration(const QJSValue &palette) const;
    Q_INVOKABLE QVariantMap cardDecoration(const QJSValue &palette, bool dark) const;
    Q_INVOKABLE QVariantMap panelDecoration(const QJSValue &palette, double radius) const;
    Q_INVOKABLE QVariantMap outlinedSurfaceDecoration(const QJSValue &palette, double radius) const;
    Q_INVOKABLE QVariantList softShadow(const QJSValue &palette) const;
    Q_INVOKABLE QVariantList raisedShadow(const QJSValue &palette) const;
    Q_INVOKABLE QVariantList dialogShadow(bool dark) const;
    Q_INVOKABLE QVariantList glowBlobShadow(const QColor &color, double size, double opacity) const;

    static QColor role(const QJSValue &palette, const char *name);
};

QVariantList toVariantList(const ShadowList &shadows);
ShadowList shadowsFromVariant(const QVariantList &list);

// Paints a list of box shadows for a box inset by `margin` from this item's
// edges (the margin leaves room for blur, spread and offset).
class ShadowLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool circle READ circle WRITE setCircle NOTIFY changed)
    Q_PROPERTY(double margin READ margin NOTIFY changed)
public:
    explicit ShadowLayer(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QVariantList shadows() const { return toVariantList(shadows_); }
    double radius() const { return radius_; }
    bool circle() const { return circle_; }
    double margin() const { return marginFor(shadows_); }
    void setShadows(const QVariantList &list);
    void setRadius(double r);
    void setCircle(bool c);

    static double marginFor(const ShadowList &shadows);
    static void paintShadows(QPainter &p, const QRectF &box, double radius, bool circle, const ShadowList &shadows);

signals:
    void changed();

private:
    ShadowList shadows_;
    double radius_ = 0;
    bool circle_ = false;
};

} // namespace twk::look
