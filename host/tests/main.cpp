#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Registrations write the proxy restore's autostart entry: never into the real login.
    QTemporaryDir autostart;
    if (qEnvironmentVariableIsEmpty("TWK_AUTOSTART_DIR"))
        qputenv("TWK_AUTOSTART_DIR", autostart.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
