#include "support/window_driver.h"

#include "support/qml_harness.h"
#include "support/test_support.h"

#include <QPointer>
#include <QTest>

namespace twk::test {

QQuickItem *WindowDriver::item(const char *name, QQuickItem *under) const
{
    QQuickItem *top = under ? under : view_->contentItem();
    if (QQuickItem *found = findItem(top, name))
        return found;
    return findNamed<QQuickItem>(top, name);
}

bool WindowDriver::showing(const char *name) const
{
    QQuickItem *it = item(name);
    return it && it->isVisible() && it->isEnabled();
}

bool WindowDriver::waitFor(const char *name, int ms) const
{
    return waitUntil([&] { return showing(name); }, ms);
}

void WindowDriver::click(QQuickItem *it)
{
    clickItem(*view_, it);
}

void WindowDriver::click(const char *name)
{
    click(item(name));
}

void WindowDriver::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(view_, c.toLatin1());
}

bool WindowDriver::signIn(const QString &email, const QString &password)
{
    if (!waitFor("emailField"))
        return false;
    click("emailField");
    type(email);
    QTest::keyClick(view_, Qt::Key_Tab);
    type(password);
    QTest::keyClick(view_, Qt::Key_Return);
    return true;
}

bool WindowDriver::startNewWorkingSession()
{
    if (!waitFor("emptyStartButton"))
        return false;
    for (int i = 0; i < 12 && focusedName(*view_) != QLatin1String("emptyStartButton"); ++i)
        QTest::keyClick(view_, Qt::Key_Tab);
    if (focusedName(*view_) != QLatin1String("emptyStartButton"))
        return false;
    QTest::keyClick(view_, Qt::Key_Return);
    if (!waitFor("activityCard1")) // Working
        return false;
    // The cards fly in first; a click during their entrance may land beside one.
    for (int attempt = 0; attempt < 5 && !showing("wizardPrimaryButton"); ++attempt) {
        click("activityCard1");
        waitFor("wizardPrimaryButton", 1500);
    }
    return showing("wizardPrimaryButton");
}

bool WindowDriver::wizardNext(int step)
{
    // The stepper shows the wizard's step; it goes with the wizard when the session starts.
    QPointer<QQuickItem> stepper = item("wizardStepper");
    const auto at = [&] { return stepper && stepper->property("step").toInt() == step; };
    // Pressed again when the press landed during the page's entrance.
    for (int attempt = 0; attempt < 5 && stepper && !at(); ++attempt) {
        if (!waitFor("wizardPrimaryButton"))
            return false;
        click("wizardPrimaryButton");
        waitUntil([&] { return !stepper || at(); }, 2000);
    }
    return at();
}

bool WindowDriver::rateFive()
{
    if (!waitFor("ratingTile5", 15000))
        return false;
    // The dialog scales in; a click during that may land beside the tile.
    for (int attempt = 0; attempt < 5 && !showing("sendRatingButton"); ++attempt) {
        click("ratingTile5");
        waitFor("sendRatingButton", 1500);
    }
    if (!showing("sendRatingButton"))
        return false;
    click("sendRatingButton");
    if (!waitFor("thankYouView"))
        return false;
    click("closeRatingButton");
    return true;
}

} // namespace twk::test
