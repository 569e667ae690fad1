#pragma once

#include "root/provider_container.h"
#include "start/start_session_flow.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

namespace twk::test {

// The screen a start flow runs for, recording what the flow asks of it.
class TestStartScreen : public QObject, public sessions::StartFlowScreen {
public:
    explicit TestStartScreen(root::ProviderContainer *container)
        : container_(container)
    { }

    QObject *screenObject() override { return this; }
    root::ProviderContainer *container() override { return container_; }
    void showSnackBar(const QString &text, std::chrono::milliseconds) override { snackBars.append(text); }
    Task<bool> runUpdateGate() override { return updateGate ? updateGate() : Task<bool>::ready(true); }
    Task<bool> runSetupGate() override { return setupGate ? setupGate() : Task<bool>::ready(true); }
    void replaceTopRoute(const QString &route, const QVariantMap &arguments) override
    {
        routes.append(route);
        lastArguments = arguments;
    }

    std::function<Task<bool>()> updateGate;
    std::function<Task<bool>()> setupGate;
    QStringList snackBars;
    QStringList routes;
    QVariantMap lastArguments;

private:
    root::ProviderContainer *container_;
};

} // namespace twk::test
