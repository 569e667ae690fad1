#include "wizard/new_session_wizard_model.h"

#include "support/signed_in_container.h"
#include "support/qml_harness.h"
#include "templates/template_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using namespace test;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;
using Model = NewSessionWizardModel;

TEST(WizardChoicesTest, LabelsWireValuesAndTextForms)
{
    QStringList activities;
    for (Activity a : allOf<Activity>())
        activities << label(a) + "|" + description(a) + "|" + wireValue(a) + "|" + textForm(a);
    EXPECT_EQ(activities,
        (QStringList {
            "Studying|Learning & research|STUDYING|_Activity.studying",
            "Working|Professional tasks|WORKING|_Activity.working",
            "Creative|Design, writing, art|CREATIVE|_Activity.creative",
            "Relaxing|Keep distractions out of downtime|RELAXING|_Activity.relaxing",
        }));
    QStringList fields;
    for (StudyField f : allOf<StudyField>())
        fields << label(f) + "|" + wireValue(f);
    EXPECT_EQ(fields,
        (QStringList {"STEM|STEM", "Business & Finance|BUSINESS", "Humanities|HUMANITIES", "Law|LAW",
            "Medicine & Health|MEDICINE", "Languages|LANGUAGES", "Arts & Design|ARTS"}));
    EXPECT_EQ(textForm(StudyField::medicine), QStringLiteral("_StudyField.medicine"));
    QStringList comforts;
    for (ComfortException c : allOf<ComfortException>())
        comforts << label(c) + "|" + wireValue(c);
    EXPECT_EQ(comforts, (QStringList {"Music|MUSIC", "Podcasts|PODCASTS", "Messaging|MESSAGING"}));
    EXPECT_EQ(textForm(ComfortException::podcasts), QStringLiteral("_ComfortException.podcasts"));
    QStringList boundaries;
    for (Boundary b : allOf<Boundary>())
        boundaries << label(b) + "|" + wireValue(b);
    EXPECT_EQ(boundaries,
        (QStringList {"Work|WORK", "Social Media|SOCIAL_MEDIA", "Doomscrolling|DOOMSCROLLING", "News|NEWS",
            "Academic|ACADEMIC", "Gambling|GAMBLING", "Adult Content|ADULT_CONTENT"}));
    EXPECT_EQ(textForm(Boundary::socialMedia), QStringLiteral("_Boundary.socialMedia"));

    const QVariantMap first = activityOptions().value(0).toMap();
    EXPECT_EQ(first.value("label").toString(), QStringLiteral("Studying"));
    EXPECT_EQ(first.value("value").toString(), QStringLiteral("STUDYING"));
    EXPECT_EQ(first.value("description").toString(), QStringLiteral("Learning & research"));
    EXPECT_EQ(boundaryOptions().size(), 7);
}

TEST(NewSessionWizardModelTest, AFreshWizard)
{
    Model m;
    EXPECT_EQ(m.step(), 0);
    EXPECT_TRUE(m.activities().isEmpty());
    EXPECT_FALSE(m.studyField().has_value());
    EXPECT_TRUE(m.comfortExceptionList().isEmpty());
    EXPECT_TRUE(m.boundaryList().isEmpty());
    EXPECT_TRUE(m.hardAllowUrls().isEmpty());
    EXPECT_TRUE(m.hardBlockUrls().isEmpty());
    EXPECT_EQ(m.hours(), 2);
    EXPECT_EQ(m.minutes(), 0);
    EXPECT_FALSE(m.unlimited());
    EXPECT_FALSE(m.overridesExpanded());
    EXPECT_FALSE(m.creating());
    EXPECT_FALSE(m.leaving());
    EXPECT_TRUE(m.shown());
    EXPECT_FALSE(m.canProceed(0));
    EXPECT_TRUE(m.canProceed(1));
    EXPECT_TRUE(m.canProceed(2));
    EXPECT_EQ(m.buildSessionTitle(), QStringLiteral("Focus session"));
}

TEST(NewSessionWizardModelTest, TheActivityStepRules)
{
    Model m;
    QSignalSpy changed(&m, &Model::changed);
    m.selectActivity(Activity::relaxing);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(m.isActivityStepComplete());
    m.toggleBoundary(Boundary::news);
    EXPECT_TRUE(m.isActivityStepComplete());
    EXPECT_TRUE(m.canProceed(0));
    m.toggleBoundary(Boundary::news);
    EXPECT_FALSE(m.isActivityStepComplete());

    m.selectActivity(Activity::working);
    EXPECT_TRUE(m.isActivityStepComplete());
    EXPECT_EQ(m.activities(), QList<Activity> {Activity::working});

    m.selectActivity(Activity::studying);
    m.toggleStudyField(StudyField::law);
    m.toggleComfortException(ComfortException::music);
    EXPECT_EQ(m.studyField(), StudyField::law);
    m.toggleStudyField(StudyField::stem);
    EXPECT_EQ(m.studyField(), StudyField::stem);
    // Tapping the chosen activity again clears every choice of step 0.
    m.selectActivity(Activity::studying);
    EXPECT_TRUE(m.activities().isEmpty());
    EXPECT_FALSE(m.studyField().has_value());
    EXPECT_TRUE(m.comfortExceptionList().isEmpty());
    EXPECT_FALSE(m.isActivityStepComplete());
    m.selectActivity(Activity::creative);
    EXPECT_FALSE(m.studyField().has_value());
    EXPECT_TRUE(m.boundaryList().isEmpty());

    // Toggles keep the order of insertion.
    m.toggleComfortException(ComfortException::messaging);
    m.toggleComfortException(ComfortException::music);
    EXPECT_EQ(
        m.comfortExceptionList(), (QList<ComfortException> {ComfortException::messaging, ComfortException::music}));
    // And QML reaches the same by index.
    m.toggleComfortException(2);
    EXPECT_EQ(m.comfortExceptionList(), QList<ComfortException> {ComfortException::music});
    EXPECT_TRUE(m.isComfortExceptionSelected(0));
    m.selectActivity(3);
    EXPECT_TRUE(m.isActivitySelected(3));
    EXPECT_EQ(m.property("activities").toList(), QVariantList {3});
    m.toggleBoundary(99); // out of range: nothing
    EXPECT_TRUE(m.boundaryList().isEmpty());
}

TEST(NewSessionWizardModelTest, TheDurationStepRules)
{
    Model m;
    m.setDuration(FocusDuration::unlimited());
    EXPECT_TRUE(m.unlimited());
    EXPECT_EQ(m.hours(), 0);
    EXPECT_EQ(m.minutes(), 0);
    EXPECT_TRUE(m.canProceed(1));
    m.setDuration(FocusDuration::ofMinutes(0));
    EXPECT_FALSE(m.unlimited());
    EXPECT_FALSE(m.canProceed(1));
    m.setDuration(FocusDuration::ofMinutes(1));
    EXPECT_TRUE(m.canProceed(1));
    m.setDuration(FocusDuration::ofMinutes(60));
    EXPECT_EQ(m.hours(), 1);
    EXPECT_EQ(m.minutes(), 0);
    EXPECT_TRUE(m.canProceed(1));
    m.setDuration(FocusDuration::ofMinutes(135));
    EXPECT_EQ(m.hours(), 2);
    EXPECT_EQ(m.minutes(), 15);
    EXPECT_EQ(m.duration().value(), FocusDuration::ofMinutes(135));
    m.setDurationMinutes(45, false);
    EXPECT_EQ(m.minutes(), 45);
    m.setDurationMinutes(45, true);
    EXPECT_TRUE(m.unlimited());
}

TEST(NewSessionWizardModelTest, StepsFollowThePagerWithoutMovingIt)
{
    Model m;
    QSignalSpy moves(&m, &Model::pagerMoveRequested);
    m.goToStep(1);
    EXPECT_EQ(m.step(), 1);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0][0].toInt(), 1);
    EXPECT_EQ(moves[0][1].toInt(), 350);
    m.setStep(2);
    EXPECT_EQ(m.step(), 2);
    EXPECT_EQ(moves.size(), 1);
    m.setProperty("step", 0);
    EXPECT_EQ(m.step(), 0);

    EXPECT_TRUE(m.beginLeaving());
    EXPECT_TRUE(m.leaving());
    EXPECT_FALSE(m.beginLeaving());
}

TEST(NewSessionWizardModelTest, Titles)
{
    Model m;
    EXPECT_EQ(m.buildSessionTitle(), QStringLiteral("Focus session"));
    m.selectActivity(Activity::studying);
    m.toggleStudyField(StudyField::law);
    EXPECT_EQ(m.buildSessionTitle(), QStringLiteral("Studying: Law"));
    m.selectActivity(Activity::relaxing);
    m.toggleBoundary(Boundary::socialMedia);
    m.toggleBoundary(Boundary::news);
    EXPECT_EQ(m.buildSessionTitle(), QStringLiteral("Relaxing: blocking social media, news"));
    EXPECT_EQ(m.property("sessionTitle").toString(), QStringLiteral("Relaxing: blocking social media, news"));
    m.selectActivity(Activity::working);
    EXPECT_EQ(m.buildSessionTitle(), QStringLiteral("Working"));
}

TEST(NewSessionWizardModelTest, OverrideHostsAreNormalisedAndKeptOnce)
{
    Model m;
    QSignalSpy focus(&m, &Model::inputFocusRequested);
    m.setAllowInput("  HTTPS://www.Example.COM ");
    EXPECT_TRUE(m.addOverrideHostFromInput(Model::AllowList));
    EXPECT_EQ(m.hardAllowUrls(), QStringList {"example.com"});
    EXPECT_TRUE(m.allowInput().isEmpty());
    EXPECT_EQ(focus.size(), 1);
    EXPECT_EQ(focus[0][0].value<Model::OverrideList>(), Model::AllowList);

    // No dot: refused, the input keeps its text.
    m.setAllowInput("localhost");
    EXPECT_FALSE(m.addOverrideHostFromInput(Model::AllowList));
    EXPECT_EQ(m.allowInput(), QStringLiteral("localhost"));
    EXPECT_EQ(focus.size(), 2);
    m.setAllowInput("   ");
    EXPECT_FALSE(m.addOverrideHostFromInput(Model::AllowList));

    // Twice the same host: one entry, the second text stays.
    m.setAllowInput("http://example.com");
    EXPECT_FALSE(m.addOverrideHostFromInput(Model::AllowList));
    EXPECT_EQ(m.hardAllowUrls(), QStringList {"example.com"});
    EXPECT_EQ(m.allowInput(), QStringLiteral("http://example.com"));

    // The first "www." goes wherever it stands; a path or a port stays.
    EXPECT_TRUE(m.addOverrideHost(Model::BlockList, "mail.www.example.org"));
    EXPECT_TRUE(m.addOverrideHost(Model::BlockList, "news.example.com:8080/world"));
    EXPECT_EQ(m.hardBlockUrls(), (QStringList {"mail.example.org", "news.example.com:8080/world"}));
    EXPECT_EQ(focus.last()[0].value<Model::OverrideList>(), Model::BlockList);
    EXPECT_EQ(Model::normalizeHost("https://http://www.www.a.b"), QStringLiteral("www.a.b"));

    m.removeOverrideHost(Model::BlockList, 0);
    EXPECT_EQ(m.hardBlockUrls(), QStringList {"news.example.com:8080/world"});
    m.removeOverrideHost(Model::BlockList, 5); // nothing there
    EXPECT_EQ(m.hardBlockUrls().size(), 1);
    EXPECT_EQ(m.hardAllowUrls(), QStringList {"example.com"});
}

// The create-and-start action against the fake backend.
class CreateAndStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        container = std::make_unique<twk::test::SignedInContainer>(server);
        ASSERT_TRUE(container->signedIn());
        model = std::make_unique<Model>();
        model->setContainer(&**container);
        model->setOnStart([this](SessionStartRequest r) {
            starts.append(r);
            creatingAtStart = model->creating();
        });
        model->setSnackBarHook([this](const QString &text, int ms) {
            snacks << text;
            snackMs = ms;
        });
        model->setDuplicateDialogHook([this]() {
            ++dialogs;
            creatingAtDialog = model->creating();
            return dialogClosed.task();
        });
        // Working, 45 minutes, on the review step.
        model->selectActivity(Activity::working);
        model->setDuration(FocusDuration::ofMinutes(45));
        model->goToStep(2);
    }
    void answer(Response response)
    {
        container->setHandler([response](const Request &) { return response; });
    }
    std::optional<Result<Done>> run() { return outcome(model->createTemplateAndStart()); }

    FakeHttpServer server;
    std::unique_ptr<twk::test::SignedInContainer> container;
    std::unique_ptr<Model> model;
    QList<SessionStartRequest> starts;
    QStringList snacks;
    int snackMs = 0;
    int dialogs = 0;
    bool creatingAtStart = false;
    bool creatingAtDialog = true;
    Promise<Done> dialogClosed;
};

TEST_F(CreateAndStartTest, ACreatedTemplateStartsWithTheTrimmedId)
{
    answer(FakeHttpServer::json(200, R"({"action":"CREATED","id":"  tpl-1  ","response":{"intent":"x"}})"));
    auto task = model->createTemplateAndStart();
    EXPECT_TRUE(model->creating());
    ASSERT_TRUE(outcome(task).has_value());
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0], (SessionStartRequest {"tpl-1", FocusDuration::ofMinutes(45), "Working"}));
    EXPECT_TRUE(creatingAtStart); // cleared after onStart returns
    EXPECT_FALSE(model->creating());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_EQ(model->step(), 2);

    const auto requests = container->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].path, QByteArray("/focus-session-templates/new/from-template"));
    EXPECT_EQ(requests[0].header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(requests[0].body,
        QByteArray(R"({"activityModes":["WORKING"],"boundaryTypes":[],"hardAllowUrls":[],"hardBlockUrls":[],)"
                   R"("duration":{"durationInMinutes":45,"infinite":false}})"));
}

TEST_F(CreateAndStartTest, EveryChoiceGoesIntoTheRequest)
{
    answer(FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-2"})"));
    model->selectActivity(Activity::studying);
    model->toggleStudyField(StudyField::medicine);
    model->toggleComfortException(ComfortException::podcasts);
    model->toggleComfortException(ComfortException::music);
    model->addOverrideHost(Model::AllowList, "www.pubmed.gov");
    model->addOverrideHost(Model::BlockList, "reddit.com");
    model->setDuration(FocusDuration::unlimited());
    ASSERT_TRUE(run().has_value());
    EXPECT_EQ(container->requests().last().body,
        QByteArray(R"({"activityModes":["STUDYING"],"studyField":"MEDICINE","comfortExceptions":["PODCASTS","MUSIC"],)"
                   R"("boundaryTypes":[],"hardAllowUrls":["pubmed.gov"],"hardBlockUrls":["reddit.com"],)"
                   R"("duration":{"durationInMinutes":null,"infinite":true}})"));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0], (SessionStartRequest {"tpl-2", FocusDuration::unlimited(), "Studying: Medicine & Health"}));

    model->selectActivity(Activity::relaxing);
    model->toggleBoundary(Boundary::gambling);
    model->toggleBoundary(Boundary::adultContent);
    ASSERT_TRUE(run().has_value());
    EXPECT_TRUE(container->requests().last().body.startsWith(
        R"({"activityModes":["RELAXING"],"boundaryTypes":["GAMBLING","ADULT_CONTENT"],)"));
}

TEST_F(CreateAndStartTest, ADuplicateShowsTheDialogAndStartsNothing)
{
    answer(FakeHttpServer::json(200, R"({"action":"DUPLICATE"})"));
    auto task = model->createTemplateAndStart();
    ASSERT_TRUE(waitUntil([&] { return dialogs == 1; }));
    EXPECT_FALSE(creatingAtDialog); // cleared before the dialog shows
    // The action lasts until the dialog has closed.
    EXPECT_FALSE(outcome(task, 200).has_value());
    dialogClosed.resolve(Done {});
    ASSERT_TRUE(waitUntil([&] { return !model->creating(); }));
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(CreateAndStartTest, WithoutADialogHookTheScreenIsToldByASignal)
{
    model->setDuplicateDialogHook({});
    QSignalSpy dialog(model.get(), &Model::duplicateDialogRequested);
    answer(FakeHttpServer::json(200, R"({"action":"DUPLICATE","id":"tpl-1"})"));
    ASSERT_TRUE(run().has_value());
    EXPECT_EQ(dialog.size(), 1);
    EXPECT_TRUE(starts.isEmpty());
}

TEST_F(CreateAndStartTest, FailuresShowTheSnackBarAndKeepTheChoices)
{
    struct Case {
        const char *name;
        Response response;
        QString snack; // exact, or its beginning when `prefixOnly`
        bool prefixOnly = false;
    };
    const QString unreadable = QStringLiteral("Failed to create focus session: The server's answer could not be read. "
                                              "Try again, or sign out and back in.");
    const Case cases[] = {
        {"no action", FakeHttpServer::json(200, R"({"id":"tpl-1"})"),
            "Failed to create focus session: Exception: Focus negotiation response did not include an action."},
        {"no id", FakeHttpServer::json(200, R"({"action":"CREATED"})"),
            "Failed to create focus session: Exception: Focus negotiation response for action CREATED did not include "
            "a template id."},
        {"201", FakeHttpServer::json(201, R"({"action":"CREATED","id":"tpl-1"})"),
            "Failed to create focus session: Exception: Failed to create focus session from template: 201"},
        {"500 html", {500, {{"Content-Type", "text/html"}}, "<html>no</html>"},
            "Failed to create focus session: Exception: Failed to create focus session from template: 500"},
        {"html 200", {200, {{"Content-Type", "text/html"}}, "<html>no</html>"}, unreadable},
        {"empty 200", FakeHttpServer::json(200, ""), unreadable},
        {"dropped", {200, {}, {}, true}, "Failed to create focus session: ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        answer(c.response);
        ASSERT_TRUE(run().has_value());
        ASSERT_EQ(snacks.size(), 1);
        if (c.prefixOnly) {
            EXPECT_TRUE(snacks[0].startsWith(c.snack)) << snacks[0].toStdString();
            EXPECT_FALSE(snacks[0].startsWith(c.snack + "Exception: ")) << snacks[0].toStdString();
            EXPECT_GT(snacks[0].size(), c.snack.size());
        } else {
            EXPECT_EQ(snacks[0], c.snack);
        }
        EXPECT_EQ(snackMs, 4000);
        EXPECT_TRUE(starts.isEmpty());
        EXPECT_FALSE(model->creating());
        EXPECT_EQ(model->step(), 2);
        EXPECT_EQ(model->activities(), QList<Activity> {Activity::working});
        EXPECT_EQ(model->minutes(), 45);
    }
}

TEST_F(CreateAndStartTest, WithoutSignInOrWithAZeroDurationNothingIsSent)
{
    model->setDuration(FocusDuration::ofMinutes(0));
    ASSERT_TRUE(run().has_value());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0],
        QStringLiteral("Failed to create focus session: Exception: Choose a session length of at least one minute."));

    SignedOutContainer signedOut(server);
    model->setContainer(&*signedOut);
    model->setDuration(FocusDuration::ofMinutes(30));
    ASSERT_TRUE(run().has_value());
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks[1], QStringLiteral("Failed to create focus session: Exception: User is not authenticated."));
    EXPECT_TRUE(container->requests().isEmpty());
    EXPECT_FALSE(model->creating());
}

TEST_F(CreateAndStartTest, AnIncompleteActivityStepDoesNothing)
{
    model->selectActivity(Activity::relaxing);
    ASSERT_TRUE(run().has_value());
    EXPECT_FALSE(model->creating());
    EXPECT_TRUE(container->requests().isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(CreateAndStartTest, AReplyForAPageNoLongerShownIsDropped)
{
    Response slow = FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-1"})");
    slow.delayMs = 200;
    answer(slow);
    auto task = model->createTemplateAndStart();
    model->setShown(false);
    ASSERT_TRUE(outcome(task).has_value());
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(model->creating()); // untouched once the page is gone

    // A page closed while its dialog is open does nothing more either.
    model->setShown(true);
    model = std::make_unique<Model>();
    model->setContainer(&**container);
    model->selectActivity(Activity::working);
    int dialogsHere = 0;
    Promise<Done> closed;
    model->setDuplicateDialogHook([&]() {
        ++dialogsHere;
        return closed.task();
    });
    answer(FakeHttpServer::json(200, R"({"action":"DUPLICATE"})"));
    auto dup = model->createTemplateAndStart();
    ASSERT_TRUE(waitUntil([&] { return dialogsHere == 1; }));
    model.reset();
    closed.resolve(Done {});
    EXPECT_TRUE(outcome(dup).has_value());
}

TEST_F(CreateAndStartTest, AModelDestroyedDuringTheRequestHearsNothing)
{
    Response slow = FakeHttpServer::json(200, R"({"action":"CREATED","id":"tpl-1"})");
    slow.delayMs = 200;
    answer(slow);
    auto task = model->createTemplateAndStart();
    model.reset();
    EXPECT_TRUE(outcome(task).has_value());
    EXPECT_TRUE(starts.isEmpty());
}

} // namespace
} // namespace twk::sessions

namespace twk::sessions {
namespace {

// What a screen will do with it: make one in QML on the root scope's container.
TEST(NewSessionWizardModelQmlTest, AScreenMakesAndDrivesOneInQml)
{
    twk::test::QmlHarness harness;
    QQmlComponent component(harness.view->engine());
    component.setData(R"(
        import QtQml
        import Tarnwick.Foundation
        import Tarnwick.Sessions
        NewSessionWizardModel {
            container: RootScope.container
            Component.onCompleted: {
                selectActivity(3)
                toggleBoundary(1)
                addOverrideHostText(NewSessionWizardModel.BlockList, "  WWW.Reddit.com ")
            }
        }
    )",
        QUrl(QStringLiteral("qrc:/test/WizardModel.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto *model = qobject_cast<NewSessionWizardModel *>(made.get());
    ASSERT_TRUE(model);
    EXPECT_NE(model->container(), nullptr);
    EXPECT_EQ(model->property("sessionTitle").toString(), QStringLiteral("Relaxing: blocking social media"));
    EXPECT_TRUE(model->property("activityStepComplete").toBool());
    EXPECT_EQ(model->hardBlockUrls(), QStringList {"reddit.com"});
    EXPECT_EQ(model->property("boundaryOptions").toList().size(), 7);
    EXPECT_TRUE(harness.problems().isEmpty()) << harness.problems().join('\n').toStdString();
}

} // namespace
} // namespace twk::sessions
