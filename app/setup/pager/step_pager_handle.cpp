#include "pager/step_pager_handle.h"

#include "pager/step_pager_state.h"

namespace twk::setup {

StepPagerState *StepPagerHandle::pager() const
{
    return pager_;
}

void StepPagerHandle::moveTo(int index)
{
    if (pager_)
        pager_->moveFromHandle(index);
}

} // namespace twk::setup
