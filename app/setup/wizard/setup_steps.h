#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace twk::setup {

class SetupController;

// The wizard's pages, in pager order.
enum class SetupStepPage { welcome, networkExtension, backgroundService, certificateAuthority, proxy, allSet };

// The QML page of a step: "WelcomeStepPage", "NetworkExtensionStepPage", ...
QString setupStepPageName(SetupStepPage page);

// One entry of the wizard. `isDone` reads the controller anew each time;
// `isIncluded` is fixed when the list is built.
struct SetupStep {
    SetupStepPage page;
    std::function<bool()> isDone;
    bool isIncluded = true;
};

// All six steps for what `controller` knows now. The proxy step goes with the
// network-extension step; the all-set step is left out only when everything,
// the proxy included, is done. `controller` must outlive the list.
QList<SetupStep> buildSetupSteps(const SetupController &controller);

} // namespace twk::setup
