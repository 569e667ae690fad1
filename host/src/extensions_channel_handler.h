#pragma once

#include "host_operations.h"

#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace twk::host {

inline constexpr qint64 kDefaultWaitTimeoutSeconds = 300;

// Argument rules of the channel: a map only when the arguments are a map with
// text keys; a value of the wrong type counts as absent.
QVariantMap argumentMap(const QVariant &arguments);
qint64 wholeNumberOr(const QVariantMap &args, const QString &key, qint64 fallback);
std::optional<QString> textArgument(const QVariantMap &args, const QString &key);
QStringList textListOr(const QVariantMap &args, const QString &key, const QStringList &fallback);

// The extensions channel's dispatcher: compares the method name exactly, in a
// fixed order, reads and defaults the arguments and hands the call on. Keeps no
// state of its own. `taskContext` is where the task-started methods run.
class ExtensionsChannelHandler {
public:
    ExtensionsChannelHandler(std::shared_ptr<HostOperations> operations, QObject *taskContext);

    void operator()(const MethodCall &call, ChannelReply reply) const;

private:
    void startTask(void (HostOperations::*op)(ChannelReply), ChannelReply reply) const;

    std::shared_ptr<HostOperations> ops_;
    QObject *taskContext_;
};

} // namespace twk::host
