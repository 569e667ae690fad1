#include "firefox_warning_text.h"

#include <algorithm>

namespace twk::setup {

QString firefoxWarningTitle(const FirefoxInstallations &installations)
{
    const bool anyFirefox = std::any_of(installations.begin(), installations.end(),
        [](const FirefoxInstallation &i) { return i.variant == FirefoxVariant::firefox; });
    const FirefoxVariant asked =
        anyFirefox || installations.isEmpty() ? FirefoxVariant::firefox : installations.first().variant;
    return QStringLiteral("Are you using ") + geckoBrowserDisplayName(asked) + QLatin1Char('?');
}

QString firefoxWarningExplanation(const QStringList &names)
{
    const QString joined = names.join(QStringLiteral(", "));
    if (names.size() < 2)
        return QStringLiteral("We found ") + joined +
            QStringLiteral(" on your computer. It keeps its own certificate store separate from the system, so "
                           "websites won’t load in it during your focus session until you import our certificate.");
    return QStringLiteral("We found Firefox-based browsers on your computer (") + joined +
        QStringLiteral("). They keep their own certificate store separate from the system, so websites won’t load "
                       "in them during your focus session until you import our certificate.");
}

QString importStepTitle(const QStringList &names)
{
    if (names.size() > 1)
        return QStringLiteral("Import it into the following browsers:");
    return QStringLiteral("Import it into ") + names.value(0);
}

QString importStepHelp(const QStringList &names)
{
    if (names.size() > 1)
        return QStringLiteral(
            "In each, open Settings → Privacy & Security → View Certificates → Authorities → Import…");
    return QStringLiteral("Open Settings → Privacy & Security → View Certificates → Authorities → Import…");
}

QString affectedBrowsersText(const QStringList &names)
{
    return QStringLiteral("Affected: ") + names.join(QStringLiteral(" · "));
}

} // namespace twk::setup
