#include "startup/finalizing_update.h"

#include "daemon/daemon_frames.h"
#include "daemon/daemon_request.h"
#include "root/root_provider_scope.h"
#include "startup/post_update_setup.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace twk::sessions {

namespace {

// A member in either spelling: the capitalised one when present.
QJsonValue member(const QJsonObject &o, const char *capitalised, const char *lower)
{
    const QJsonValue v = o.value(QLatin1String(capitalised));
    return v.isUndefined() ? o.value(QLatin1String(lower)) : v;
}

QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool() || v.isDouble())
        return v.toVariant().toString();
    return {};
}

} // namespace

FinalizeRestartReply FinalizeRestartReply::read(const QString &frame)
{
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    if (textOf(member(o, common::kReplyActionKey, "action")).toUpper() != daemonlink::word(common::kRestartAction))
        return {};
    const QJsonValue success = member(o, common::kReplySuccessKey, "success");
    if (success.isBool() && success.toBool())
        return {Kind::Accepted, {}};
    QString message = textOf(member(o, common::kReplyMessageKey, "message")).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Daemon rejected restart request.");
    return {Kind::Rejected, message};
}

FinalizingUpdateController::FinalizingUpdateController(QObject *parent)
    : root::ScreenController(parent)
    , timer_(qtSingleShotTimer())
    , print_(startup::printLine)
{ }

QUrl FinalizingUpdateController::daemonUrl() const
{
    if (!daemonUrl_.isEmpty())
        return daemonUrl_;
    if (root::ProviderContainer *container = scopeContainer())
        return container->config().daemonUrl;
    return AppConfig::fromEnvironment().daemonUrl;
}

void FinalizingUpdateController::start()
{
    if (started_)
        return;
    started_ = true;
    restartDaemonAfterUpdate();
}

void FinalizingUpdateController::markShown()
{
    if (!finalized_)
        return;
    timer_(kMarkPause, this, [this] { emit closeRequested(); });
}

void FinalizingUpdateController::restartDaemonAfterUpdate()
{
    sendRestartForUpdate().then(this, [this](Result<Done> r) {
        if (r.ok())
            return probeUntilAnswered();
        print_(QStringLiteral("[FinalizingUpdate] Restart attempt failed: ") + r.error().logForm());
        timer_(kPause, this, [this] { restartDaemonAfterUpdate(); });
    });
}

void FinalizingUpdateController::probeUntilAnswered()
{
    // The daemon ends its process after its reply; the service manager starts
    // it again, and until then connections are refused.
    timer_(kPause, this, [this] {
        probeRestartedDaemon().then(this, [this](Result<bool> answered) {
            if (!answered.ok() || !answered.value())
                return probeUntilAnswered();
            finalized_ = true;
            emit changed();
        });
    });
}

Task<Done> FinalizingUpdateController::sendRestartForUpdate()
{
    const auto read = [](const QString &frame) {
        switch (FinalizeRestartReply::read(frame).kind) {
        case FinalizeRestartReply::Kind::Accepted:
            return daemonlink::FrameVerdict::ReplyThenClose;
        case FinalizeRestartReply::Kind::Rejected:
            return daemonlink::FrameVerdict::Reply;
        case FinalizeRestartReply::Kind::Ignored:
            break;
        }
        return daemonlink::FrameVerdict::Pass;
    };
    return daemonlink::sendRequest(this, daemonUrl(), daemonlink::command(common::kRestartAction), read,
        {kConnectTimeout, kReplyTimeout, kCloseTimeout}, timer_)
        .then(this, [](Result<daemonlink::RequestOutcome> outcome) -> Result<Done> {
            if (!outcome.ok())
                return outcome.error();
            if (const QString *frame = std::get_if<QString>(&outcome.value())) {
                const FinalizeRestartReply reply = FinalizeRestartReply::read(*frame);
                if (reply.kind == FinalizeRestartReply::Kind::Rejected)
                    return Error::program(reply.message);
                return Done {};
            }
            using Kind = daemonlink::RequestFailure::Kind;
            const daemonlink::RequestFailure &failure = std::get<daemonlink::RequestFailure>(outcome.value());
            switch (failure.kind) {
            case Kind::ConnectTimedOut:
                return Error::program(QStringLiteral("No connection to the daemon within 900 ms."));
            case Kind::ReplyTimedOut:
                return Error::program(QStringLiteral("The daemon did not answer RESTART within 5 s."));
            case Kind::ClosedBeforeReply:
                return Error::program(QStringLiteral("The daemon closed the connection before it answered RESTART."));
            case Kind::BinaryFrame:
                return Error::program(QStringLiteral("The daemon sent a binary frame."));
            case Kind::Unreachable:
                break;
            }
            return Error::system(failure.message);
        });
}

Task<bool> FinalizingUpdateController::probeRestartedDaemon()
{
    return daemonlink::probeDaemon(this, daemonUrl(), {kConnectTimeout, kConnectTimeout}, timer_);
}

} // namespace twk::sessions
