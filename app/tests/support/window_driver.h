#pragma once

#include <QQuickItem>
#include <QQuickView>
#include <QString>

namespace twk::test {

// Drives App's window as a user does, for the end-to-end tests: named items
// (dialogs included), clicks at their centre, typing, and the roads every
// such test takes. Each road answers false when the window never got there.
class WindowDriver {
public:
    explicit WindowDriver(QQuickView &view)
        : view_(&view)
    { }

    // The first item named `name`, below `under` or anywhere in the window.
    QQuickItem *item(const char *name, QQuickItem *under = nullptr) const;
    bool showing(const char *name) const;
    bool waitFor(const char *name, int ms = 20000) const;
    void click(QQuickItem *item);
    void click(const char *name);
    void type(const QString &text);

    // The sign-in form filled in and sent from the keyboard.
    bool signIn(const QString &email, const QString &password);
    // From the empty home page to the new-session wizard with "Working"
    // chosen. By the keyboard, as the header bar's actions come first.
    bool startNewWorkingSession();
    // The wizard's primary button until its stepper shows `step`.
    bool wizardNext(int step);
    // After a session: "Saving session…", the rating dialog, five, sent, closed.
    bool rateFive();

private:
    QQuickView *view_;
};

} // namespace twk::test
