#include "twk/common/environment.h"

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
    // Supervisors the tests start, directly or by registering, end with this
    // run: a killed run leaves no daemon restarting for ever.
    qputenv(twk::common::kEnvSupervisorBoundTo, QByteArray::number(QCoreApplication::applicationPid()));
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
