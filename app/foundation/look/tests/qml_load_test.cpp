/*
 * Loads each QML type of the module in a real window and fails on any warning. The list of types
 * joins the .qml files found in the resources with a table of types written by hand. loadWarnings
 * builds a small source text around one type, shows it, lets it run briefly and returns what the
 * recording engine heard. Problems in loading come back as entries of the same list, so the caller
 * has one thing to check.
 */
#include "look_test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

using twk::look::test::pollUntil;
using twk::look::test::RecordingEngine;

namespace {

struct ModuleType {
    QString name;
    bool singleton;
};

// Every QML file the module ships, found in its resources.
QList<ModuleType> qmlFileTypes()
{
    QList<ModuleType> out;
    QDirIterator it(
        QStringLiteral(":/qt/qml/Tarnwick/Look"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const bool singleton = f.readAll().contains("pragma Singleton");
        // The base name is the type name in QML: OrbitLoader.qml provides OrbitLoader.
        out.append({QFileInfo(path).baseName(), singleton});
    }
    return out;
}

// The scan sees only .qml files, so a type registered from C++ has to be entered here to be loaded
// by the test.
const QList<ModuleType> kCppTypes = {
    {"ThemeTogglePainter", false},
    {"OrbitLoaderPainter", false},
    {"FocusProgressRingPainter", false},
    {"GridBackgroundPainter", false},
    {"SuccessCheckPainter", false},
    {"GlowOutlinePainter", false},
    {"LightStreakPainter", false},
    {"GlowTrianglePainter", false},
    {"OrbPainter", false},
    {"ShadowLayer", false},
    {"Decorations", true},
    {"Curves", true},
};

// Loads one type inside a shown window and lets it draw a few frames.
QStringList loadWarnings(const ModuleType &type)
{
    RecordingEngine recording;
    // QML does not allow a singleton to be created as an element, so it is read into a property
    // instead, which also makes the engine instantiate it.
    const QString body = type.singleton
        ? QStringLiteral("Item { width: 320; height: 240; property var instance: %1 }").arg(type.name)
        : QStringLiteral("Item { width: 320; height: 240; %1 { id: instance } }").arg(type.name);
    const QByteArray source = "import QtQuick\nimport Tarnwick.Look\n" + body.toUtf8() + "\n";
    QQmlComponent component(&recording.engine());
    component.setData(source, QUrl(QStringLiteral("qrc:/look_tests/Load%1.qml").arg(type.name)));
    if (!component.isReady())
        return {component.errorString()};
    QQuickWindow window;
    window.resize(320, 240);
    // Creation is split in two so that the item is already in the window's scene when
    // completeCreate finishes it and runs its completion handlers.
    std::unique_ptr<QObject> root(component.beginCreate(recording.engine().rootContext()));
    if (!root)
        return {component.errorString()};
    qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
    component.completeCreate();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window.show();
    if (!pollUntil([&] { return frames >= 1; }))
        return {QStringLiteral("no frame drawn")};
    // Let animations and deferred work run for a moment.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (type.singleton && root->property("instance").isNull())
        return {QStringLiteral("singleton missing")};
    // Destroying the item before the list is read lets warnings from its teardown count too. The
    // return copies the list before the engine goes.
    root.reset();
    return recording.warnings();
}

} // namespace

TEST(QmlLoad, ModuleShipsItsComponents)
{
    QStringList names;
    for (const auto &t : qmlFileTypes())
        names.append(t.name);
    // Guards the scan: if it found no files, the load test would still pass with the C++ types
    // alone.
    for (const char *expected : {"ThemeToggleButton", "OrbIllustration", "SuccessToast", "BlockingOperationDialog",
             "HoverIconButton", "GlowBlob", "Feedback", "DecoratedBox", "OrbitLoader"})
        EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
}

TEST(QmlLoad, EveryComponentLoadsWithoutWarnings)
{
    QList<ModuleType> all = qmlFileTypes();
    all.append(kCppTypes);
    for (const auto &type : all) {
        SCOPED_TRACE(type.name.toStdString());
        const QStringList warnings = loadWarnings(type);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }
}
