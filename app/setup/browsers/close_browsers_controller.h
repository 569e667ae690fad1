#pragma once

#include "browsers/browser_channel_calls.h"
#include "channels/method_channel.h"
#include "browsers/running_browser.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace twk::setup {

// What the close-browsers wait runs on; tests give fakes so that the 15 s
// wait passes at once.
struct CloseBrowsersSeams {
    // A time that only moves forward; the steady clock when empty.
    std::function<std::chrono::milliseconds()> clock;
    // Runs `callback` once after `delay`, never once `context` is gone; a
    // single-shot QTimer when empty.
    std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)> wait;
};

// The state of one close-browsers dialog (`CloseBrowsersDialog`): which of the
// running browsers are chosen, asked to quit and still awaited, or did not
// quit. Closing asks the host to quit them, then polls until they are gone,
// bringing each one that is still running to the front once, so that its own
// quit prompt shows. While a request or a wait runs, selection and new
// requests are ignored. The dialog closes when `answered` is emitted.
class CloseBrowsersController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int browserCount READ browserCount NOTIFY changed)
    Q_PROPERTY(bool anyRefused READ anyRefused NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool interactive READ interactive NOTIFY changed)
    Q_PROPERTY(QString closeSelectedText READ closeSelectedText NOTIFY changed)
    Q_PROPERTY(bool closeSelectedEnabled READ closeSelectedEnabled NOTIFY changed)
    Q_PROPERTY(QString closeAllText READ closeAllText NOTIFY changed)
    Q_PROPERTY(bool closeAllEnabled READ closeAllEnabled NOTIFY changed)
    Q_PROPERTY(bool dismissEnabled READ dismissEnabled NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kWaitLimit {15000};
    static constexpr std::chrono::milliseconds kPollInterval {500};
    // Before this, a browser gets the chance to quit on its own.
    static constexpr std::chrono::milliseconds kActivationDelay {3000};

    // Replaced whole on every change.
    struct State {
        QList<RunningBrowser> browsers; // in the host's order
        QSet<QString> selected;
        QStringList pending; // asked to quit and still awaited, in the order the host accepted
        QSet<QString> refused; // refused, or did not quit in time
        QSet<QString> activated; // brought to the front during the present wait
        bool anyClosed = false;
        bool closing = false; // a quit request is in flight
        bool waiting = false; // the wait for pending browsers runs
        bool operator==(const State &) const = default;
    };

    explicit CloseBrowsersController(QObject *parent = nullptr);

    // The host to ask; the messenger of the engine that made this when unset.
    void setMessenger(channels::ChannelMessenger *messenger) { messenger_ = messenger; }
    void setSeams(CloseBrowsersSeams seams) { seams_ = std::move(seams); }
    // The list the dialog opens with; every browser starts selected.
    void setBrowsers(const QList<RunningBrowser> &browsers);
    // The same from QML: maps with "bundleId", "name" and "pid".
    Q_INVOKABLE void setBrowserList(const QVariantList &entries);

    const State &state() const { return state_; }
    QVariantList rows() const;
    int browserCount() const { return int(state_.browsers.size()); }
    bool anyRefused() const { return !state_.refused.isEmpty(); }
    bool closing() const { return state_.closing; }
    bool waiting() const { return state_.waiting; }
    bool busy() const { return state_.closing || state_.waiting; }
    bool interactive() const { return !busy(); }
    QString closeSelectedText() const;
    bool closeSelectedEnabled() const { return !busy() && !state_.selected.isEmpty(); }
    QString closeAllText() const;
    bool closeAllEnabled() const { return !busy() && !state_.browsers.isEmpty(); }
    bool dismissEnabled() const { return !state_.closing; }

    // "Closing…", "Prompt open" or "PID " and the pid.
    QString statusText(const RunningBrowser &browser) const;

    // Asks the host to quit `bundleIds`, then waits for them; ignored while
    // busy and for an empty list.
    void closeSelectedBrowsers(const QStringList &bundleIds);
    Q_INVOKABLE void closeAllBrowsers();
    Q_INVOKABLE void closeChosenBrowsers();
    Q_INVOKABLE void toggleBrowserSelection(const QString &bundleId, bool checked);
    // "Don't close": the dialog ends with whether any browser quit so far.
    Q_INVOKABLE void dismissCloseBrowsersDialog();

signals:
    void changed();
    // The dialog's answer: true when every listed browser quit during a wait,
    // else whether any did. Emitted once.
    void answered(bool anyClosed);

private:
    void apply(State next);
    void answer(bool value);
    void awaitBrowsersClosed();
    void pollRound(std::chrono::milliseconds start);
    void endWait();
    // Drops the browsers with these identifiers from every part of the state.
    static void forget(State &state, const QSet<QString> &bundleIds);
    BrowserChannelCalls calls() const;
    std::chrono::milliseconds now() const;

    QPointer<channels::ChannelMessenger> messenger_;
    CloseBrowsersSeams seams_;
    State state_;
    bool answered_ = false;
};

} // namespace twk::setup
