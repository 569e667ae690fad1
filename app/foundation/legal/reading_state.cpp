#include "legal/reading_state.h"

namespace twk::legal {

void ScrollEdges::update(bool laidOut, double offset, double maxOffset)
{
    if (!laidOut)
        return;
    const State next {offset > kSlack, offset < maxOffset - kSlack};
    if (next == state_)
        return;
    state_ = next;
    emit changed();
}

void ReadProgress::firstFrame(double maxOffset)
{
    if (maxOffset <= 0)
        markRead();
}

void ReadProgress::scrolled(double offset, double maxOffset)
{
    if (!read_ && offset >= maxOffset - kEndSlack)
        markRead();
}

void ReadProgress::markRead()
{
    if (read_)
        return;
    read_ = true;
    emit changed();
}

} // namespace twk::legal
