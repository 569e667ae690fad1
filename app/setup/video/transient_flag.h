#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace twk::setup {

// Runs `callback` once after `delay`, and never once `context` is gone. The
// real one is a single-shot QTimer; tests fire theirs by hand.
using DelayedCall =
    std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback)>;

DelayedCall qtDelayedCall();

// A flag that `raise()` sets and that falls `duration` ms after the last
// raise: a later raise replaces the pending fall instead of adding its own,
// so the flag never drops early. Writing `value` sets it without a fall.
class TransientFlag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
public:
    static constexpr int kDefaultDurationMs = 2000;

    explicit TransientFlag(QObject *parent = nullptr);

    bool value() const { return value_; }
    void setValue(bool value);
    int duration() const { return duration_; }
    void setDuration(int ms);

    Q_INVOKABLE void raise();

    // Test seam: the timer that lowers the flag.
    void setDelayedCall(DelayedCall call) { delayedCall_ = std::move(call); }

signals:
    void valueChanged();
    void durationChanged();

private:
    bool value_ = false;
    int duration_ = kDefaultDurationMs;
    // Each raise bumps it; a fall whose raise is no longer the last does nothing.
    quint64 generation_ = 0;
    DelayedCall delayedCall_;
};

} // namespace twk::setup
