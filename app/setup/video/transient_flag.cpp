#include "video/transient_flag.h"

#include <QTimer>

namespace twk::setup {

DelayedCall qtDelayedCall()
{
    return [](std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}

TransientFlag::TransientFlag(QObject *parent)
    : QObject(parent)
    , delayedCall_(qtDelayedCall())
{ }

void TransientFlag::setValue(bool value)
{
    ++generation_;
    if (value_ == value)
        return;
    value_ = value;
    emit valueChanged();
}

void TransientFlag::setDuration(int ms)
{
    if (duration_ == ms)
        return;
    duration_ = ms;
    emit durationChanged();
}

void TransientFlag::raise()
{
    setValue(true);
    const quint64 raised = generation_;
    delayedCall_(std::chrono::milliseconds(duration_), this, [this, raised] {
        if (raised != generation_)
            return;
        value_ = false;
        emit valueChanged();
    });
}

} // namespace twk::setup
