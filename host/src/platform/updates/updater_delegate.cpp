#include "platform/updates/updater_delegate.h"

#include "areas/update_area.h"
#include "platform/updates/setup_required.h"

#include <cstdio>

namespace twk::host::updates {

void UpdaterDelegate::printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void UpdaterDelegate::onValidUpdateFound(const AppcastItem &item)
{
    log(QStringLiteral("[Updater] Valid update found: %1 (%2)").arg(item.displayVersion(), item.version));
    if (auto o = owner.lock())
        o->resolveUpdateCheck(channels::ChannelResult::success(true));
}

void UpdaterDelegate::onNoUpdateFound(const QString &reason)
{
    log(QStringLiteral("[Updater] No valid update found: ") + reason);
    if (auto o = owner.lock())
        o->resolveUpdateCheck(channels::ChannelResult::success(false));
}

void UpdaterDelegate::onUpdateAborted(const QString &reason)
{
    log(QStringLiteral("[Updater] Update check aborted: ") + reason);
    if (auto o = owner.lock())
        o->resolveUpdateCheck(channels::ChannelResult::failure({kAbortCode, reason, {}}));
}

void UpdaterDelegate::onUpdatesOff(const QString &reason, bool firstTime)
{
    if (firstTime)
        log(QStringLiteral("[Updater] Update checks are off: ") + reason);
    if (auto o = owner.lock())
        o->resolveUpdateCheck(channels::ChannelResult::success(false));
}

bool UpdaterDelegate::onUpdateWillInstall(const AppcastItem &item)
{
    return recordSetupRequired(item.properties, preferencesPath_, log);
}

} // namespace twk::host::updates
