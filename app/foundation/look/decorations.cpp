#include "decorations.h"

#include "painting.h"

#include <QPainterPath>

#include <cmath>

namespace twk::look {

namespace {
const QColor kInk {0x1A, 0x27, 0x25}; // the shadow colour of the light look
}

QVariantMap BoxShadow::toVariant() const
{
    return {{"color", color}, {"offsetX", offset.x()}, {"offsetY", offset.y()}, {"blurRadius", blurRadius},
        {"spread", spread}};
}

BoxShadow BoxShadow::fromVariant(const QVariant &v)
{
    const QVariantMap m = v.toMap();
    return {m.value("color").value<QColor>(), {m.value("offsetX").toDouble(), m.value("offsetY").toDouble()},
        m.value("blurRadius").toDouble(), m.value("spread").toDouble()};
}

QVariantList toVariantList(const ShadowList &shadows)
{
    QVariantList out;
    for (const auto &s : shadows)
        out.append(s.toVariant());
    return out;
}

ShadowList shadowsFromVariant(const QVariantList &list)
{
    ShadowList out;
    for (const auto &v : list)
        out.append(BoxShadow::fromVariant(v));
    return out;
}

QVariantMap BoxDecoration::toVariant() const
{
    return {{"color", color}, {"borderColor", borderColor.value_or(QColor(Qt::transparent))},
        {"borderWidth", borderColor ? 1.0 : 0.0}, {"radius", radius}, {"shadows", toVariantList(shadows)}};
}

ShadowList cardShadows(bool dark)
{
    if (dark)
        return {};
    return {{withOpacity(kInk, 0.05), {0, 1}, 2, 0}, {withOpacity(kInk, 0.07), {0, 6}, 18, 0}};
}

BoxDecoration cardDecoration(const QColor &surface, const QColor &border, bool dark)
{
    return {surface, border, 16, cardShadows(dark)};
}

BoxDecoration panelDecoration(const QColor &accentSoft, const QColor &accentBorder, double radius)
{
    return {accentSoft, accentBorder, radius, {}};
}

BoxDecoration outlinedSurfaceDecoration(const QColor &warningSoft, const QColor &warningBorder, double radius)
{
    return {warningSoft, warningBorder, radius, {}};
}

ShadowList softShadow(const QColor &accentGlow)
{
    return {{accentGlow, {0, 4}, 20, 0}};
}

ShadowList raisedShadow(const QColor &accentGlow)
{
    return {{accentGlow, {0, 6}, 28, 0}};
}

ShadowList dialogShadow(bool dark)
{
    if (dark)
        return {{withOpacity(Qt::black, 0.20), {0, 12}, 32, 0}};
    return {{withOpacity(kInk, 0.14), {0, 12}, 40, 0}};
}

BoxShadow glowBlobShadow(const QColor &color, double size, double opacity)
{
    return {withOpacity(color, opacity), {0, 0}, size / 2, size / 4};
}

QColor Decorations::role(const QJSValue &palette, const char *name)
{
    const QJSValue v = palette.property(QString::fromLatin1(name));
    if (v.isNumber())
        return QColor::fromRgba(QRgb(v.toUInt()));
    const QVariant var = v.toVariant();
    if (var.canConvert<QColor>())
        return var.value<QColor>();
    return QColor(var.toString());
}

QVariantList Decorations::cardShadows(bool dark) const
{
    return toVariantList(twk::look::cardShadows(dark));
}

QVariantMap Decorations::cardDecoration(const QJSValue &palette) const
{
    return twk::look::cardDecoration(role(palette, "surface"), role(palette, "border")).toVariant();
}

QVariantMap Decorations::cardDecoration(const QJSValue &palette, bool dark) const
{
    return twk::look::cardDecoration(role(palette, "surface"), role(palette, "border"), dark).toVariant();
}

QVariantMap Decorations::panelDecoration(const QJSValue &palette, double radius) const
{
    return twk::look::panelDecoration(role(palette, "accentSoft"), role(palette, "accentBorder"), radius).toVariant();
}

QVariantMap Decorations::outlinedSurfaceDecoration(const QJSValue &palette, double radius) const
{
    return twk::look::outlinedSurfaceDecoration(role(palette, "warningSoft"), role(palette, "warningBorder"), radius)
        .toVariant();
}

QVariantList Decorations::softShadow(const QJSValue &palette) const
{
    return toVariantList(twk::look::softShadow(role(palette, "accentGlow")));
}

QVariantList Decorations::raisedShadow(const QJSValue &palette) const
{
    return toVariantList(twk::look::raisedShadow(role(palette, "accentGlow")));
}

QVariantList Decorations::dialogShadow(bool dark) const
{
    return toVariantList(twk::look::dialogShadow(dark));
}

QVariantList Decorations::glowBlobShadow(const QColor &color, double size, double opacity) const
{
    return toVariantList({twk::look::glowBlobShadow(color, size, opacity)});
}

ShadowLayer::ShadowLayer(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

double ShadowLayer::marginFor(const ShadowList &shadows)
{
    double m = 0;
    for (const auto &s : shadows) {
        const double reach = 3.0 * BoxShadow::sigmaFor(s.blurRadius) + std::max(0.0, s.spread) +
            std::max(std::abs(s.offset.x()), std::abs(s.offset.y())) + 1.0;
        m = std::max(m, reach);
    }
    return std::ceil(m);
}

void ShadowLayer::paintShadows(QPainter &p, const QRectF &box, double radius, bool circle, const ShadowList &shadows)
{
    for (const auto &s : shadows) {
        if (s.color.alpha() == 0)
            continue;
        const QRectF r = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        paintBlurred(p, BoxShadow::sigmaFor(s.blurRadius), r, [&](QPainter &q) {
            q.save();
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(Qt::NoPen);
            q.setBrush(s.color);
            if (circle)
                q.drawEllipse(r);
            else
                q.drawRoundedRect(r, radius, radius);
            q.restore();
        });
    }
}

void ShadowLayer::paint(QPainter *painter)
{
    const double m = margin();
    const QRectF box(m, m, width() - 2 * m, height() - 2 * m);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    paintShadows(*painter, box, radius_, circle_, shadows_);
}

void ShadowLayer::setShadows(const QVariantList &list)
{
    ShadowList next = shadowsFromVariant(list);
    if (next == shadows_)
        return;
    shadows_ = std::move(next);
    update();
    emit changed();
}

void ShadowLayer::setRadius(double r)
{
    if (r == radius_)
        return;
    radius_ = r;
    update();
    emit changed();
}

void ShadowLayer::setCircle(bool c)
{
    if (c == circle_)
        return;
    circle_ = c;
    update();
    emit changed();
}

} // namespace twk::look
