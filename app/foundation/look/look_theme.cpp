/*
 * Copies a theme object's colours, fonts, gradients and dark flag into plain maps, reading
 * properties by name through the meta-object system. create() finds the theme through QML, the
 * constructor ties its notify signals to refresh(), and refresh() rebuilds the whole snapshot and
 * emits changed() only if something differs. Without a theme the maps still hold every colour role
 * and both gradients, as transparent values.
 */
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
    // An invalid holder gives an invalid result, as does a gadget without the named property. That
    // lets refresh() chain reads, such as a style and then its font, and test only the last one.
    if (!holder.isValid())
        return {};
    if (auto *object = holder.value<QObject *>())
        return object->property(name);
    // Reached for values that are not QObject pointers; a type without a meta-object, such as a
    // plain number, has no members to read.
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
        // Skips the properties QObject itself declares, so that objectName is not listed as a text
        // style. A gadget has no such base and starts at 0.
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
    // Each entry must match a property name of the palette exactly, because refresh() looks it up
    // by this string. A name the palette lacks becomes transparent.
    static const QStringList roles = {
        "background",
        "surface",
        "surfaceRaised",
        "surfaceHover",
        "border",
        "borderStrong",
        "textPrimary",
        "textSecondary",
        "textMuted",
        "accent",
        "accentHover",
        "accentSoft",
        "accentBorder",
        "accentGlow",
        "warning",
        "warningSoft",
        "warningBorder",
        "success",
        "error",
        "errorSoft",
        "errorBorder",
        "barrier",
        "shadowTint",
    };
    return roles;
}

LookTheme::LookTheme(QObject *theme, QObject *glyphs, QObject *parent)
    : QObject(parent)
    , theme_(theme)
    , glyphs_(glyphs)
{
    if (theme) {
        // Follow every change signal the theme has for the properties read here.
        const QMetaObject *meta = theme->metaObject();
        // The slot is found by its signature text, so renaming refresh() or giving it a parameter
        // still compiles but leaves these connections unmade.
        const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
        for (const char *name : {"colors", "isDarkMode", "textStyles"}) {
            const int index = meta->indexOfProperty(name);
            // A property without a notify signal is still read, but its changes show up only when
            // another signal triggers refresh().
            if (index >= 0 && meta->property(index).hasNotifySignal())
                connect(theme, meta->property(index).notifySignal(), this, refreshSlot);
        }
        // QPointers are cleared before destroyed is emitted, so theme_ is already null in
        // refresh() and the transparent fallback applies.
        connect(theme, &QObject::destroyed, this, &LookTheme::refresh);
    }
    refresh();
}

LookTheme *LookTheme::create(QQmlEngine *qml, QJSEngine *)
{
    QObject *theme = nullptr;
    QObject *glyphs = nullptr;
    if (qml) {
        // Asked through QML, so that a linked module registers its types on
        // this first import; where the module is absent the import fails quietly.
        QQmlComponent probe(qml);
        probe.setData(
            "import QtQml\nimport Tarnwick.Foundation\n"
            "QtObject { readonly property QtObject theme: Theme; readonly property QtObject glyphs: IconGlyphs }\n",
            QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Look/ThemeProbe.qml")));
        if (probe.isReady()) {
            // The holder lives just long enough to read two pointers. Deleting it leaves the
            // singletons it refers to alone.
            std::unique_ptr<QObject> holder(probe.create());
            if (holder) {
                theme = holder->property("theme").value<QObject *>();
                glyphs = holder->property("glyphs").value<QObject *>();
            }
        }
    }
    return new LookTheme(theme, glyphs);
}

void LookTheme::refresh()
{
    QVariantMap colors;
    QVariantMap fonts;
    QVariantMap textColors;
    QVariantMap gradients;
    bool dark = true;
    if (theme_) {
        const QVariant palette = theme_->property("colors");
        for (const QString &role : colorRoles()) {
            const QVariant v = readMember(palette, role.toLatin1().constData());
            // A missing role arrives as an invalid variant, which cannot convert, so the map has
            // an entry for each role whatever the palette holds.
            colors.insert(role, v.canConvert<QColor>() ? v.value<QColor>() : QColor(Qt::transparent));
        }
        const QVariant isDark = theme_->property("isDarkMode");
        if (isDark.isValid())
            dark = isDark.toBool();
        const QVariant styles = theme_->property("textStyles");
        for (const QString &name : propertyNames(styles)) {
            const QVariant style = readMember(styles, name.toLatin1().constData());
            const QVariant font = readMember(style, "font");
            if (font.canConvert<QFont>())
                fonts.insert(name, font.value<QFont>());
            // Styles without a colour of their own get no entry, which keeps them apart from
            // styles whose colour is transparent.
            if (readMember(style, "hasColor").toBool())
                textColors.insert(name, readMember(style, "color").value<QColor>());
        }
        for (const char *name : {"accentGradient", "backgroundGradient"}) {
            const QVariant gradient = readMember(palette, name);
            if (gradient.isValid())
                gradients.insert(QLatin1String(name),
                    QVariantMap {{"colors", readMember(gradient, "colors")}, {"stops", readMember(gradient, "stops")}});
        }
    } else {
        for (const QString &role : colorRoles())
            colors.insert(role, QColor(Qt::transparent));
    }
    // Components index the gradients' stops without a guard.
    for (const char *name : {"accentGradient", "backgroundGradient"}) {
        // Covers both a missing theme and a palette that lacks this gradient. Three clear colours
        // at 0, 0.5 and 1 keep indexes 0 to 2 valid.
        if (!gradients.contains(QLatin1String(name))) {
            const QVariant clear = QColor(Qt::transparent);
            gradients.insert(QLatin1String(name),
                QVariantMap {{"colors", QVariantList {clear, clear, clear}}, {"stops", QVariantList {0.0, 0.5, 1.0}}});
        }
    }
    // All properties share the changed() signal, so an emission for an identical snapshot would
    // re-evaluate every binding for nothing.
    if (colors == colors_ && fonts == fonts_ && dark == dark_ && textColors == textColors_ && gradients == gradients_)
        return;
    // All members are replaced before the signal goes out, so a handler never sees new colours
    // beside old fonts.
    colors_ = std::move(colors);
    fonts_ = std::move(fonts);
    textColors_ = std::move(textColors);
    gradients_ = std::move(gradients);
    dark_ = dark;
    emit changed();
}

QString LookTheme::glyph(const QString &name) const
{
    QString text;
    // Calls by method name, so the object needs an invokable named(QString) that returns a
    // QString. If the call fails, text stays empty.
    if (glyphs_)
        QMetaObject::invokeMethod(glyphs_, "named", Q_RETURN_ARG(QString, text), Q_ARG(QString, name));
    return text;
}

} // namespace twk::look
