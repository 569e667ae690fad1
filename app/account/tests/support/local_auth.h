#pragma once

#include "auth/auth_notifier.h"
#include "auth/auth_service.h"
#include "database/app_database.h"

#include "support/fake_http_server.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

namespace twk::test {

// A signed-out sign-in state for a screen's test: a fake backend, the auth
// service over a temporary SQLite file, and its notifier. A fixture derives
// from it, so that its own members (the controller) go first.
struct LocalAuth {
    LocalAuth()
    {
        started = server.start();
        const QString path = dir.filePath("tarnwick.db");
        service = std::make_unique<auth::AuthService>(server.baseUrl(), &network,
            [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
        notifier = std::make_unique<auth::AuthNotifier>(service.get(), [] {});
    }
    ~LocalAuth()
    {
        notifier.reset();
        service.reset();
        db::closeAppDatabases();
    }
    LocalAuth(const LocalAuth &) = delete;
    LocalAuth &operator=(const LocalAuth &) = delete;

    QTemporaryDir dir;
    FakeHttpServer server;
    bool started = false;
    QNetworkAccessManager network;
    std::unique_ptr<auth::AuthService> service;
    std::unique_ptr<auth::AuthNotifier> notifier;
};

} // namespace twk::test
