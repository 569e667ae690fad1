#include "startup/post_update_setup.h"

#include "startup/preference_store.h"

#include <QTimer>

#include <cstdio>

namespace twk::startup {

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PostUpdateSetup::run(QObject *context, std::function<void()> done) const
{
    auto out = print ? print : printLine;
    const std::optional<QString> target = store ? store->getString(kPendingKey) : std::nullopt;
    out(QStringLiteral("currentVersion: ") + buildNumber + QStringLiteral(", targetVersion: ") +
        target.value_or(QStringLiteral("null")));
    if (!target || *target != buildNumber) {
        if (done)
            done();
        return;
    }
    out(QStringLiteral("Update Logic: Successfully landed on ") + buildNumber + QStringLiteral(". Running setup..."));
    auto *store = this->store;
    QTimer::singleShot(setupDelay, context, [store, out, done]() {
        // The set-up work itself is the wait; only the key's removal can fail.
        if (store && store->remove(kPendingKey))
            out(QStringLiteral("Update Logic: Setup complete and flag cleared."));
        else
            out(QStringLiteral("Update Logic: Migration failed. We will retry next boot."));
        if (done)
            done();
    });
}

} // namespace twk::startup
