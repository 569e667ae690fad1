#pragma once

namespace twk::look {

// Changes one input of a painter item; repaints only when the painter's
// repaint rule says so for the old and the new inputs.
template<class Item, class Inputs, class T>
void setPainterInput(Item *item, Inputs &current, T Inputs::*field, const T &value)
{
    if (current.*field == value)
        return;
    Inputs next = current;
    next.*field = value;
    const bool repaint = Inputs::shouldRepaint(current, next);
    current = std::move(next);
    if (repaint)
        item->update();
    emit item->inputsChanged();
}

} // namespace twk::look
