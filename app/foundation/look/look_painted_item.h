#pragma once

#include <QPainter>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace twk::look {

// A painted item whose canvas is inset by `bleed` on every side, so that
// glows and blurs may spill past the canvas the painter is given.
class LookPaintedItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double bleed READ bleed WRITE setBleed NOTIFY bleedChanged)

public:
    explicit LookPaintedItem(QQuickItem *parent = nullptr)
        : QQuickPaintedItem(parent)
    {
        setAntialiasing(true);
    }

    double bleed() const { return bleed_; }
    void setBleed(double b)
    {
        if (b == bleed_)
            return;
        bleed_ = b;
        update();
        emit bleedChanged();
    }

    QSizeF canvasSize() const { return {width() - 2 * bleed_, height() - 2 * bleed_}; }

signals:
    void bleedChanged();

protected:
    void paintCanvas(QPainter *painter, const std::function<void(QPainter &, QSizeF)> &paint) const
    {
        const QSizeF canvas = canvasSize();
        if (canvas.width() <= 0 || canvas.height() <= 0)
            return;
        painter->save();
        painter->translate(bleed_, bleed_);
        paint(*painter, canvas);
        painter->restore();
    }

private:
    double bleed_ = 0;
};

} // namespace twk::look
