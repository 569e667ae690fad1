#include "look_theme.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace twk::look {

namespace {

// Reads a property of a QObject or of a gadget held in a variant.
QVariant readMember(const QVariant &holder, const char *name)
{
    if (!holder.isValid())
        return {};
    if (auto *object = holder.value<QObject *>())
        return object->property(name);
    const QMetaObject *meta = holder.metaType().metaObject();
    if (!meta)
        return {};
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return {};
    return meta->property(index).readOnGadget(holder.constData());
}

QStringList propertyNames(const QVariant &holder)
{
    const QMetaObject *meta = nullptr;
    int first = 0;
    if (auto *object = holder.value<QObject *>()) {
        meta = object->metaObject();
        first = QObject::staticMetaObject.propertyCount();
    } else {
        meta = holder.metaType().metaObject();
    }
    QStringList out;
    if (!meta)
        return out;
    for (int i = first; i < meta->propertyCount(); ++i)
        out.append(QString::fromLatin1(meta->property(i).name()));
    return out;
}

} // namespace

const QStringList &LookTheme::colorRoles()
{
    static const QStringList roles = {
        "background", "surface", "surfaceRaised", "surfaceHover", "border", "borderStrong",
        "textPrimary", "textSecondary", "textMuted", "accent", "accentHover", "accentSoft",
        "accentBorder", "accentGlow", "warning", "warningSoft", "warningBorder", "success",
        "error", "errorSoft", "errorBorder", "barrier", "shadowTint",
    };
    return roles;
}

LookTheme::LookTheme(QObject *theme, QObject *parent) : QObject(parent), theme_(theme)
{
    if (theme) {
        // Follow every change signal the theme has for the properties read here.
        const QMetaObject *meta = theme->metaObject();
        const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
        for (const char *name : {"colors", "isDarkMode", "textStyles"}) {
            const int index = meta->indexOfProperty(name);
            if (index >= 0 && meta->property(index).hasNotifySignal())
                connect(theme, meta->property(index).notifySignal(), this, refreshSlot);
        }
        connect(theme, &QObject::destroyed, this, &LookTheme::refresh);
    }
    refresh();
}

LookTheme *LookTheme::create(QQmlEngine *qml, QJSEngine *)
{
    QObject *theme = nullptr;
    if (qml) {
        // Asked through QML, so that a linked module registers its types on
        // this first import; where the module is absent the import fails quietly.
        QQmlComponent probe(qml);
        probe.setData("import QtQml\nimport Tarnwick.Foundation\n"
                      "QtObject { readonly property QtObject theme: Theme }\n",
                      QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Look/ThemeProbe.qml")));
        if (probe.isReady()) {
            std::unique_ptr<QObject> holder(probe.create());
            if (holder)
                theme = holder->property("theme").value<QObject *>();
        }
    }
    return new LookTheme(theme);
}

void LookTheme::refresh()
{
    QVariantMap colors;
    QVariantMap fonts;
    bool dark = true;
    if (theme_) {
        const QVariant palette = theme_->property("colors");
        for (const QString &role : colorRoles()) {
            const QVariant v = readMember(palette, role.toLatin1().constData());
            colors.insert(role, v.canConvert<QColor>() ? v.value<QColor>() : QColor(Qt::transparent));
        }
        const QVariant isDark = theme_->property("isDarkMode");
        if (isDark.isValid())
            dark = isDark.toBool();
        const QVariant styles = theme_->property("textStyles");
        for (const QString &name : propertyNames(styles)) {
            const QVariant font = readMember(readMember(styles, name.toLatin1().constData()), "font");
            if (font.canConvert<QFont>())
                fonts.insert(name, font.value<QFont>());
        }
    } else {
        for (const QString &role : colorRoles())
            colors.insert(role, QColor(Qt::transparent));
    }
    if (colors == colors_ && fonts == fonts_ && dark == dark_)
        return;
    colors_ = std::move(colors);
    fonts_ = std::move(fonts);
    dark_ = dark;
    emit changed();
}

} // namespace twk::look
