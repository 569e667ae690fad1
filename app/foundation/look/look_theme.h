#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace twk::look {

// The application theme as this module's components read it: the colour
// roles, the dark flag and the text styles' fonts of the `Theme` singleton
// of Tarnwick.Foundation, looked up at run time so that this module does not
// depend on that one (the foundation's screens stand on this module). Without
// that theme every role reads transparent, the flag reads dark and `fonts` is
// empty (components keep their own fonts). Icon names resolve through the
// foundation's `IconGlyphs` the same way.
class LookTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QVariantMap fonts READ fonts NOTIFY changed)
    // Text style name → its colour, for the styles that carry one.
    Q_PROPERTY(QVariantMap textColors READ textColors NOTIFY changed)
    // "accentGradient", "backgroundGradient" → { colors: [...], stops: [...] }.
    Q_PROPERTY(QVariantMap gradients READ gradients NOTIFY changed)

public:
    // The palette's colour roles, in palette order.
    static const QStringList &colorRoles();

    // Reads from `theme` (an object with `colors`, `isDarkMode` and
    // `textStyles`); null for none. No default: QML must go through create().
    explicit LookTheme(QObject *theme, QObject *glyphs = nullptr, QObject *parent = nullptr);
    static LookTheme *create(QQmlEngine *qml, QJSEngine *js);

    bool available() const { return !theme_.isNull(); }
    QVariantMap colors() const { return colors_; }
    bool dark() const { return dark_; }
    QVariantMap fonts() const { return fonts_; }
    QVariantMap textColors() const { return textColors_; }
    QVariantMap gradients() const { return gradients_; }

    // The text of a named icon (theme/icon_glyphs.h); empty without the foundation.
    Q_INVOKABLE QString glyph(const QString &name) const;

signals:
    void changed();

private slots:
    void refresh();

private:
    QPointer<QObject> theme_;
    QPointer<QObject> glyphs_;
    QVariantMap colors_;
    QVariantMap textColors_;
    QVariantMap gradients_;
    bool dark_ = true;
    QVariantMap fonts_;
};

} // namespace twk::look
