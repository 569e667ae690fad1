#pragma once

#include "async/task.h"
#include "auth/auth_notifier.h"
#include "database/app_database.h"
#include "root/provider_container.h"
#include "support/fake_http_server.h"
#include "support/test_support.h"
#include "templates/template_api.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace twk::sessions::test {

using twk::test::FakeHttpServer;
using twk::test::waitUntil;

using twk::test::outcome;

// One template object as the backend sends it.
inline QByteArray templateJson(const QString &id, std::optional<qint64> lastStarted = std::nullopt, int minutes = 25)
{
    return QStringLiteral(R"({"templateId":"%1","originalUserIntent":"Intent %1","lastStarted":%2,)"
                          R"("duration":{"durationInMinutes":%3,"infinite":false}})")
        .arg(id, lastStarted ? QString::number(*lastStarted) : QStringLiteral("null"))
        .arg(minutes)
        .toUtf8();
}

// A page of `count` templates with ids `<prefix>0`, `<prefix>1`, ...
inline QByteArray pageJson(int count, const QString &prefix = QStringLiteral("t"))
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ",";
        out += templateJson(prefix + QString::number(i));
    }
    return out + "]";
}

// Retries without waiting, the waits asked for recorded.
struct InstantRetries {
    std::shared_ptr<std::vector<std::chrono::milliseconds>> waits =
        std::make_shared<std::vector<std::chrono::milliseconds>>();

    void install(TemplateApi *api) const
    {
        api->setRetrySeams(
            [waits = waits](std::chrono::milliseconds delay, std::function<void()> callback) {
                waits->push_back(delay);
                QTimer::singleShot(0, std::move(callback));
            },
            [](int) { return 0; });
    }
};

// A container that is not signed in, on `server`, with a database of its own.
class SignedOutContainer {
public:
    explicit SignedOutContainer(FakeHttpServer &server)
    {
        AppConfig config;
        config.apiBaseUrl = server.baseUrl();
        config.sessionBaseUrl = server.baseUrl();
        config.appDataDir = dir_.path();
        const QString path = config.databasePath();
        container_ = std::make_unique<root::ProviderContainer>(config, root::ProviderContainer::Overrides {},
            [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
    }
    ~SignedOutContainer()
    {
        container_.reset();
        db::closeAppDatabases();
    }
    root::ProviderContainer &operator*() { return *container_; }
    root::ProviderContainer *operator->() { return container_.get(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<root::ProviderContainer> container_;
};

} // namespace twk::sessions::test
