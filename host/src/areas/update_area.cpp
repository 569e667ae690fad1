#include "areas/update_area.h"

#include "twk/common/environment.h"

#include "platform/updates/appcast_updater.h"
#include "platform/updates/update_prompt.h"
#include "platform/updates/updater_delegate.h"

namespace twk::host {

void UpdateArea::handleUpdaterCall(const channels::MethodCall &call, channels::ChannelReply reply)
{
    if (call.method == QLatin1String("checkForUpdates")) {
        updates::UpdaterDelegate::printLine(
            QStringLiteral("[Updater] Foreground check requested by the user interface; running it"));
        checkForUpdates();
        return reply.success();
    }
    if (call.method == QLatin1String("checkForUpdatesInBackground")) {
        updates::UpdaterDelegate::printLine(
            QStringLiteral("[Updater] Background check requested by the user interface; running it"));
        updaterController().check(updates::AppcastUpdater::CheckKind::Background);
        return reply.success();
    }
    if (call.method == QLatin1String("hasUpdateAvailable")) {
        updates::UpdaterDelegate::printLine(QStringLiteral("[Updater] Silent check requested by the user interface"));
        return checkUpdateInformation(reply);
    }
    reply.notImplemented();
}

void UpdateArea::checkForUpdates()
{
    updates::UpdaterDelegate::printLine(QStringLiteral("[Updater] Foreground update check running"));
    updatePrompt().checking();
    updaterController().check(updates::AppcastUpdater::CheckKind::UserVisible);
}

void UpdateArea::checkUpdateInformation(channels::ChannelReply reply)
{
    if (pendingUpdateCheckResult_)
        pendingUpdateCheckResult_->error(
            QStringLiteral("CHECK_SUPERSEDED"), QStringLiteral("A newer update check superseded this one."));
    pendingUpdateCheckResult_ = reply;
    updaterController().check(updates::AppcastUpdater::CheckKind::Information);
}

void UpdateArea::resolveUpdateCheck(const channels::ChannelResult &result)
{
    // Deferred also on the main thread, so a probe stored meanwhile gets this result.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (!pendingUpdateCheckResult_)
                return;
            const channels::ChannelReply reply = *pendingUpdateCheckResult_;
            pendingUpdateCheckResult_.reset();
            reply.send(result);
        },
        Qt::QueuedConnection);
}

updates::AppcastUpdater &UpdateArea::updaterController()
{
    if (!updaterController_) {
        const auto settings = updates::UpdateSettings::fromEnvironment();
        updateDelegate_ = std::make_shared<updates::UpdaterDelegate>(settings.preferencesPath);
        updateDelegate_->owner = weak_from_this();
        updaterController_ = std::make_shared<updates::AppcastUpdater>(settings, updateDelegate_.get());
        // With the updater, so that a background check that finds an update can show it.
        updatePrompt_ = std::make_shared<updates::UpdatePrompt>(
            updaterController_.get(), qEnvironmentVariableIsEmpty(common::kEnvUpdateWindowHidden));
    }
    return *updaterController_;
}

updates::UpdatePrompt &UpdateArea::updatePrompt()
{
    updaterController();
    return *updatePrompt_;
}

} // namespace twk::host
