#include "start_gates.h"

#include "browsers/close_browsers_prompt.h"

namespace twk::setup {

Task<Done> promptCloseRunningBrowsers(QObject *screen, const std::optional<QString> &focusSessionId)
{
    return promptCloseRunningBrowsers(browserPromptScopeOf(screen), focusSessionId);
}

} // namespace twk::setup
