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
// depend on that one. Without that theme every role reads transparent, the
// flag reads dark and `fonts` is empty (components keep their own fonts).
class LookTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QVariantMap fonts READ fonts NOTIFY changed)

public:
    // The palette's colour roles, in palette order.
    static const QStringList &colorRoles();

    // Reads from `theme` (an object with `colors`, `isDarkMode` and
    // `textStyles`); null for none. No default: QML must go through create().
    explicit LookTheme(QObject *theme, QObject *parent = nullptr);
    static LookTheme *create(QQmlEngine *qml, QJSEngine *js);

    bool available() const { return !theme_.isNull(); }
    QVariantMap colors() const { return colors_; }
    bool dark() const { return dark_; }
    QVariantMap fonts() const { return fonts_; }

signals:
    void changed();

private slots:
    void refresh();

private:
    QPointer<QObject> theme_;
    QVariantMap colors_;
    bool dark_ = true;
    QVariantMap fonts_;
};

} // namespace twk::look
