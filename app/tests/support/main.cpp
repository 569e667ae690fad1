#include "app_entry.h"
#include "twk/common/settings.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

// Each test starts from a process just started, as it does when run alone.
class ProgramStateReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { twk::app::resetProgramState(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Code that falls back on the environment's backend meets a closed port,
    // never whatever runs on the default address.
    if (qEnvironmentVariableIsEmpty(twk::common::kEnvApiBaseUrl))
        qputenv(twk::common::kEnvApiBaseUrl, "http://127.0.0.1:9");
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateReset);
    return RUN_ALL_TESTS();
}
