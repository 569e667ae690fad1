#include "pager/step_pager_state.h"

#include "pager/step_pager_handle.h"

#include <algorithm>
#include <cmath>

namespace twk::setup {

StepPagerState::~StepPagerState()
{
    setHandle(nullptr);
}

void StepPagerState::setCount(int count)
{
    count = std::max(count, 0);
    if (count == count_)
        return;
    count_ = count;
    emit countChanged();
}

void StepPagerState::setCanAdvance(const QJSValue &rule)
{
    canAdvance_ = rule;
    emit canAdvanceChanged();
}

void StepPagerState::setHandle(StepPagerHandle *handle)
{
    if (handle == handle_)
        return;
    if (handle_ && handle_->pager_ == this)
        handle_->pager_ = nullptr;
    handle_ = handle;
    if (handle_)
        handle_->pager_ = this;
    emit handleChanged();
}

bool StepPagerState::allows(const QJSValue &rule, int index)
{
    if (!rule.isCallable())
        return true;
    const QJSValue answer = QJSValue(rule).call({QJSValue(index)});
    return answer.isBool() ? answer.toBool() : true;
}

void StepPagerState::goToPage(int index)
{
    if (!inRange(index) || index == current_)
        return;
    if (index > current_ && !allows(canAdvance_, current_))
        return;
    emit moveRequested(index);
}

void StepPagerState::moveFromHandle(int index)
{
    if (!inRange(index) || index == current_)
        return;
    emit moveRequested(index);
}

void StepPagerState::reportPage(int index)
{
    if (!inRange(index))
        return;
    if (index > current_ && !allows(canAdvance_, current_)) {
        emit moveRequested(current_);
        return;
    }
    if (index == current_)
        return;
    current_ = index;
    emit currentIndexChanged();
}

double StepPagerState::distance(double position, int index)
{
    return std::clamp(std::abs(position - index), 0.0, 1.0);
}

double StepPagerState::scaleAt(double distance)
{
    return 1.0 - 0.14 * distance;
}

double StepPagerState::opacityAt(double distance, bool edgeFade)
{
    return 1.0 - (edgeFade ? 0.45 : 1.0) * distance;
}

} // namespace twk::setup
