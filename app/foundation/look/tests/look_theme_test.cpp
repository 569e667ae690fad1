/*
 * Tests how LookTheme turns an application theme object into colour roles, fonts and a dark flag.
 * The fakes below expose their values through Qt's property system, and FakeTheme announces
 * changes with one signal. The tests go from no theme at all, through a theme that changes while
 * it is observed, to a QML component that picks the theme up from a registered singleton.
 */
#include "look_test_support.h"
#include "look_theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using twk::look::LookTheme;
using twk::look::test::RecordingEngine;

namespace {

// Stand-ins shaped like the application theme: gadget values under a QObject.
class FakeColors {
    Q_GADGET
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor surface MEMBER surface)
public:
    QColor accent;
    QColor surface;
    // Member-wise equality lets two copies of the gadget be compared by value.
    bool operator==(const FakeColors &) const = default;
};

class FakeStyle {
    Q_GADGET
    Q_PROPERTY(QFont font MEMBER font)
public:
    QFont font;
    bool operator==(const FakeStyle &) const = default;
};

class FakeStyles {
    Q_GADGET
    Q_PROPERTY(FakeStyle bodySmall MEMBER bodySmall)
public:
    FakeStyle bodySmall;
    bool operator==(const FakeStyles &) const = default;
};

class FakeTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(FakeColors colors READ colors NOTIFY changed)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY changed)
    Q_PROPERTY(FakeStyles textStyles READ textStyles NOTIFY changed)
public:
    FakeColors colors() const { return colors_; }
    bool isDarkMode() const { return dark_; }
    FakeStyles textStyles() const { return styles_; }
    // Writes all the values before the single signal, so a listener that reads back sees one
    // consistent state. The signal goes out even when nothing differs, which the repeat at the end
    // of FollowsTheApplicationTheme depends on.
    void set(QColor accent, bool dark)
    {
        colors_.accent = accent;
        colors_.surface = QColor(0x11, 0x1B, 0x20);
        dark_ = dark;
        styles_.bodySmall.font = QFont(QStringLiteral("Outfit"));
        styles_.bodySmall.font.setPixelSize(13);
        emit changed();
    }
signals:
    void changed();

private:
    FakeColors colors_;
    bool dark_ = false;
    FakeStyles styles_;
};

} // namespace

TEST(LookTheme, WithoutThemeRolesAreTransparentAndDark)
{
    LookTheme theme(nullptr);
    EXPECT_FALSE(theme.available());
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(theme.fonts().isEmpty());
    ASSERT_EQ(theme.colors().size(), LookTheme::colorRoles().size());
    for (const QString &role : LookTheme::colorRoles())
        EXPECT_EQ(theme.colors().value(role).value<QColor>().alpha(), 0) << role.toStdString();
    // The count is pinned, so adding or removing a role means changing this number as well.
    EXPECT_EQ(LookTheme::colorRoles().size(), 23);
}

TEST(LookTheme, FollowsTheApplicationTheme)
{
    FakeTheme app;
    // The theme is filled before LookTheme exists, so the first expectations show that it reads
    // the current state at construction and does not wait for a signal.
    app.set(QColor(0x1F, 0x8A, 0x6B), false);
    LookTheme theme(&app);
    QSignalSpy spy(&theme, &LookTheme::changed);
    EXPECT_TRUE(theme.available());
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.colors().value("accent").value<QColor>(), QColor(0x1F, 0x8A, 0x6B));
    EXPECT_EQ(theme.colors().value("surface").value<QColor>(), QColor(0x11, 0x1B, 0x20));
    // Roles the theme does not carry read transparent.
    EXPECT_EQ(theme.colors().value("barrier").value<QColor>().alpha(), 0);
    EXPECT_EQ(theme.fonts().value("bodySmall").value<QFont>().pixelSize(), 13);

    app.set(QColor(0x00, 0xD4, 0xAA), true);
    // Accent and dark flag both changed, yet the observer hears of it once.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.colors().value("accent").value<QColor>(), QColor(0x00, 0xD4, 0xAA));
    // The same values again are no news.
    app.set(QColor(0x00, 0xD4, 0xAA), true);
    EXPECT_EQ(spy.count(), 1);
}

TEST(LookTheme, ComponentsBindTheThemeByDefault)
{
    // The provider runs when the engine first needs the singleton, and this pointer brings the
    // object back to the test. The engine owns the object, so the pointer may be used only while
    // `recording` lives.
    static FakeTheme *app = nullptr;
    qmlRegisterSingletonType<FakeTheme>("Tarnwick.Foundation", 1, 0, "Theme", [](QQmlEngine *, QJSEngine *) {
        app = new FakeTheme;
        app->set(QColor(0x00, 0xD4, 0xAA), true);
        return app;
    });
    RecordingEngine recording;
    QQmlComponent component(&recording.engine());
    // The loader is given no accent here, so the colour read below has to come from the theme. It
    // is not running, which keeps animation out of the test.
    component.setData("import QtQuick\nimport Tarnwick.Look\nOrbitLoader { running: false }\n",
        QUrl(QStringLiteral("qrc:/look_tests/ThemeBinding.qml")));
    std::unique_ptr<QObject> loader(component.create());
    ASSERT_NE(loader, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(loader->property("accent").value<QColor>(), QColor(0x00, 0xD4, 0xAA));
    ASSERT_NE(app, nullptr);
    // Changing the theme after creation proves a live binding: a colour copied once at creation
    // would still be the first one.
    app->set(QColor(0x1F, 0x8A, 0x6B), false);
    EXPECT_EQ(loader->property("accent").value<QColor>(), QColor(0x1F, 0x8A, 0x6B));
    EXPECT_TRUE(recording.warnings().isEmpty()) << recording.warnings().join('\n').toStdString();
}

#include "look_theme_test.moc"
