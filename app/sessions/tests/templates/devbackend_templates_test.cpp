// The template calls against the real development backend (tools/devbackend),
// when it is part of the build: what the fake server cannot show is that the
// backend takes our bodies and that we read its replies.
#include "templates/template_api.h"

#include "database/app_database.h"
#include "templates/template_test_support.h"

#include "support/dev_backend_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using namespace test;

class DevBackendTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef TWK_DEVBACKEND_PATH
        GTEST_SKIP() << "tools/devbackend is not part of this build";
#else
        ASSERT_TRUE(backend.start(QStringLiteral(TWK_DEVBACKEND_PATH), dir.filePath("devbackend.db")));
        AppConfig config;
        config.apiBaseUrl = backend.baseUrl;
        config.sessionBaseUrl = config.apiBaseUrl;
        config.appDataDir = dir.filePath("app");
        const QString path = config.databasePath();
        container = std::make_unique<root::ProviderContainer>(config, root::ProviderContainer::Overrides {},
            [path](QObject *ctx, auto done) { db::openAppDatabase(path, ctx, std::move(done)); });
        ASSERT_TRUE(outcome(container->auth()->signIn(backend.demoEmail, backend.demoPassword)).has_value());
        ASSERT_TRUE(container->auth()->isAuthenticated()) << container->auth()->errorMessage().toStdString();
        api = container->read<TemplateApi>();
#endif
    }
    void TearDown() override
    {
        container.reset();
        db::closeAppDatabases();
    }

    QTemporaryDir dir;
    twk::test::DevBackendProcess backend;
    std::unique_ptr<root::ProviderContainer> container;
    TemplateApi *api = nullptr;
};

TEST_F(DevBackendTemplatesTest, CreatePageRetimeAndDelete)
{
    const auto created = outcome(api->createFromTemplate(
        {"STUDYING"}, {}, {"MUSIC"}, {"docs.qt.io"}, {"reddit.com"}, 0, 45, false, QStringLiteral("LAW")));
    ASSERT_TRUE(created && created->ok()) << (created ? created->error().textForm().toStdString() : "no outcome");
    EXPECT_FALSE(created->value().isDuplicate());
    const QString id = created->value().requireTemplateId().value();

    const auto again = outcome(api->createFromTemplate(
        {"STUDYING"}, {}, {"MUSIC"}, {"docs.qt.io"}, {"reddit.com"}, 0, 45, false, QStringLiteral("LAW")));
    ASSERT_TRUE(again && again->ok()) << (again ? again->error().textForm().toStdString() : "no outcome");
    EXPECT_TRUE(again->value().isDuplicate());

    const auto page = outcome(api->fetchPage(0));
    ASSERT_TRUE(page && page->ok()) << (page ? page->error().textForm().toStdString() : "no outcome");
    ASSERT_EQ(page->value().size(), 1);
    EXPECT_EQ(page->value()[0].templateId, id);
    EXPECT_EQ(page->value()[0].duration, FocusDuration::ofMinutes(45));
    EXPECT_FALSE(page->value()[0].originalUserIntent.isEmpty());

    ASSERT_TRUE(outcome(api->updateTemplateDuration(id, FocusDuration::unlimited()))->ok());
    const auto recent = outcome(api->loadRecentTemplates());
    ASSERT_TRUE(recent && recent->ok()) << (recent ? recent->error().textForm().toStdString() : "no outcome");
    ASSERT_EQ(recent->value().size(), 1);
    EXPECT_TRUE(recent->value()[0].sessionTemplate.duration.isUnlimited());

    ASSERT_TRUE(outcome(api->deleteTemplate(id))->ok());
    const auto empty = outcome(api->fetchPage(0));
    ASSERT_TRUE(empty && empty->ok());
    EXPECT_TRUE(empty->value().isEmpty());

    const auto gone = outcome(api->deleteTemplate(id));
    ASSERT_TRUE(gone && !gone->ok());
    EXPECT_TRUE(gone->error().textForm().startsWith(QStringLiteral("Exception: Failed to delete template: 404 - ")))
        << gone->error().textForm().toStdString();
}

} // namespace
} // namespace twk::sessions
