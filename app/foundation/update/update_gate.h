#pragma once

#include "async/task.h"

#include <memory>

namespace twk::update {

// What the update gate needs of the screen that calls it. The gate checks
// that the object still exists before every use after a wait, so a screen
// may go away while the gate runs.
class UpdateGateUi {
public:
    UpdateGateUi(const UpdateGateUi &) = delete;
    UpdateGateUi &operator=(const UpdateGateUi &) = delete;
    virtual ~UpdateGateUi() = default;

    // The screen is still shown.
    virtual bool isMounted() const = 0;
    // A modal dialog with a spinner that the user cannot dismiss; not awaited.
    virtual void showCheckingDialog() = 0;
    virtual void closeCheckingDialog() = 0;
    // Shows the update-required page; completes when that route has ended.
    virtual Task<Done> showUpdateRequiredPage() = 0;

protected:
    UpdateGateUi() = default;

private:
    friend class UpdateChecks;
    // Expires with this object; the gate holds it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// Before a focus session starts: true lets it start; false holds it back while
// an update is available (the update page is then shown) or the page is already
// on screen. A failed check never blocks a session. Runs on UpdateChecks::instance().
Task<bool> updateGate(UpdateGateUi &ui);

} // namespace twk::update
