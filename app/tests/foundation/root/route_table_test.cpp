#include "root/route_table.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QMetaProperty>
#include <QSet>

#include <memory>

using namespace twk::root;

// Each feature's QML constants (`AccountRoutes.signIn`, ...) and its declared
// routes must agree both ways: a constant that names no route would send the
// user to nowhere, a route without a constant can only be reached by a bare string.
TEST(RouteTable, EveryRouteConstantNamesADeclaredRouteAndEveryRouteHasOne)
{
    const auto sets = RouteTable::constantSets();
    ASSERT_FALSE(sets.isEmpty());
    QSet<QString> named;
    for (const QMetaObject *meta : sets) {
        std::unique_ptr<QObject> constants(meta->newInstance());
        ASSERT_TRUE(constants) << meta->className() << " needs an invokable constructor";
        ASSERT_GT(meta->propertyCount(), meta->propertyOffset()) << meta->className();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString route = property.read(constants.get()).toString();
            EXPECT_TRUE(property.isConstant()) << meta->className() << "." << property.name();
            EXPECT_TRUE(RouteTable::contains(route))
                << meta->className() << "." << property.name() << " = " << route.toStdString();
            named.insert(route);
        }
    }
    for (const RouteSpec &spec : RouteTable::all())
        EXPECT_TRUE(named.contains(spec.name)) << spec.name.toStdString() << " has no constant";
}

// The foundation reaches the sign-in and home routes only through their roles.
TEST(RouteTable, ExactlyOneStartAndOneHomeRoute)
{
    int starts = 0, homes = 0;
    for (const RouteSpec &spec : RouteTable::all()) {
        starts += spec.role == RouteRole::Start;
        homes += spec.role == RouteRole::Home;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(RouteTable::withRole(RouteRole::Start), QStringLiteral("/login"));
    EXPECT_EQ(RouteTable::withRole(RouteRole::Home), QStringLiteral("/main"));
}

TEST(RouteTable, EveryRouteHasATitleAndItsScreenIsInTheResources)
{
    for (const RouteSpec &spec : RouteTable::all()) {
        EXPECT_TRUE(spec.name.startsWith('/')) << spec.name.toStdString();
        EXPECT_FALSE(RouteTable::title(spec.name).isEmpty()) << spec.name.toStdString();
        EXPECT_NE(RouteTable::title(spec.name), spec.name) << spec.name.toStdString();
        EXPECT_EQ(spec.screen.scheme(), QStringLiteral("qrc")) << spec.name.toStdString();
        EXPECT_TRUE(QFile::exists(':' + spec.screen.path())) << spec.screen.toString().toStdString();
    }
    EXPECT_EQ(RouteTable::title("/nowhere"), QStringLiteral("/nowhere"));
    EXPECT_TRUE(RouteTable::screen("/nowhere").isEmpty());
}

// Screens name routes by the constants only: a typed name fails the test
// above when it is wrong, a bare string is refused only when it is pushed.
TEST(RouteTable, NoScreenNamesARouteByABareString)
{
    static const QRegularExpression bare(QStringLiteral(R"((push|replace)Named\w*\s*\(\s*["'`])"));
    int files = 0;
    QDirIterator it(
        QStringLiteral(":/qt/qml/Tarnwick"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch match = bare.match(text);
        EXPECT_FALSE(match.hasMatch()) << file.fileName().toStdString() << ": " << match.captured(0).toStdString();
    }
    EXPECT_GT(files, 0);
}
