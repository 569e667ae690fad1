#pragma once

#include "firefox_installation.h"

namespace twk::setup {

// The wording of the pre-session warning for the browsers it shows (at least
// one). `names` is distinctDisplayNames() of those browsers.

// "Are you using …?": Firefox whenever one is among them, else the first one.
QString firefoxWarningTitle(const FirefoxInstallations &installations);
// Singular for one distinct name, plural (the names in parentheses) for more.
QString firefoxWarningExplanation(const QStringList &names);
// The import step's title and help: one browser by name, or a list of chips.
QString importStepTitle(const QStringList &names);
QString importStepHelp(const QStringList &names);
// The "continue without certificate" pill.
QString affectedBrowsersText(const QStringList &names);

} // namespace twk::setup
