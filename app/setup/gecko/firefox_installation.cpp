#include "firefox_installation.h"

#include <array>
#include <utility>

namespace twk::setup {

namespace {

struct VariantNames {
    FirefoxVariant variant;
    const char *member;
    const char *displayName;
};

constexpr std::array<VariantNames, 11> kVariants {{
    {FirefoxVariant::firefox, "firefox", "Firefox"},
    {FirefoxVariant::librewolf, "librewolf", "LibreWolf"},
    {FirefoxVariant::waterfox, "waterfox", "Waterfox"},
    {FirefoxVariant::zen, "zen", "Zen Browser"},
    {FirefoxVariant::torBrowser, "torBrowser", "Tor Browser"},
    {FirefoxVariant::mullvadBrowser, "mullvadBrowser", "Mullvad Browser"},
    {FirefoxVariant::paleMoon, "paleMoon", "Pale Moon"},
    {FirefoxVariant::basilisk, "basilisk", "Basilisk"},
    {FirefoxVariant::iceCat, "iceCat", "IceCat"},
    {FirefoxVariant::seaMonkey, "seaMonkey", "SeaMonkey"},
    {FirefoxVariant::unknown, "unknown", "Gecko-based browser"},
}};

const VariantNames &namesOf(FirefoxVariant variant)
{
    for (const VariantNames &n : kVariants) {
        if (n.variant == variant)
            return n;
    }
    return kVariants.back();
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

QString geckoBrowserDisplayName(FirefoxVariant variant)
{
    return QString::fromUtf8(namesOf(variant).displayName);
}

QString textForm(FirefoxVariant variant)
{
    return QStringLiteral("FirefoxVariant.") + QLatin1String(namesOf(variant).member);
}

FirefoxVariant firefoxVariantFromWord(const QString &word)
{
    for (const VariantNames &n : kVariants) {
        if (word == QLatin1String(n.member))
            return n.variant;
    }
    return FirefoxVariant::unknown;
}

QString FirefoxInstallation::textForm() const
{
    return QStringLiteral("FirefoxInstallation(id: ") + id + QStringLiteral(", name: ") + name +
        QStringLiteral(", variant: ") + setup::textForm(variant) + QStringLiteral(", path: ") + orNull(path) +
        QStringLiteral(", version: ") + orNull(version) + QLatin1Char(')');
}

QStringList distinctDisplayNames(const FirefoxInstallations &installations)
{
    QStringList names;
    for (const FirefoxInstallation &i : installations) {
        const QString name = geckoBrowserDisplayName(i.variant);
        if (!names.contains(name))
            names << name;
    }
    return names;
}

QString textForm(FirefoxWarningOutcome outcome)
{
    return QStringLiteral("FirefoxWarningOutcome.") +
        (outcome == FirefoxWarningOutcome::muted ? QStringLiteral("muted") : QStringLiteral("skipped"));
}

} // namespace twk::setup
