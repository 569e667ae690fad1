#include "reset_code_boxes.h"

namespace twk::account {

QString ResetCodeBoxes::code() const
{
    QString out;
    for (const QString &box : boxes)
        out += box;
    return out;
}

QStringList ResetCodeBoxes::list() const
{
    return QStringList(boxes.begin(), boxes.end());
}

ResetCodeBoxes::Edit ResetCodeBoxes::typed(int index, const QString &text)
{
    if (index < 0 || index >= kCount)
        return {};
    QString compact;
    for (const QChar c : text) {
        if (!c.isSpace())
            compact += c;
    }
    if (compact.size() >= 2)
        return pasted(index, compact);
    Edit edit;
    if (compact.isEmpty()) {
        edit.changed = !boxes[index].isEmpty();
        boxes[index].clear();
        return edit;
    }
    // One character: only a letter or a digit takes the box.
    if (!compact.at(0).isLetterOrNumber())
        return edit;
    edit.changed = boxes[index] != compact;
    boxes[index] = compact;
    edit.focus = index + 1 < kCount ? index + 1 : -1;
    return edit;
}

ResetCodeBoxes::Edit ResetCodeBoxes::pasted(int index, const QString &text)
{
    if (index < 0 || index >= kCount)
        return {};
    Edit edit;
    int box = index;
    for (const QChar c : text) {
        if (box >= kCount)
            break; // the rest is dropped
        if (!c.isLetterOrNumber())
            continue;
        edit.changed = edit.changed || boxes[box] != QString(c);
        boxes[box++] = QString(c);
    }
    edit.focus = -1;
    for (int i = 0; i < kCount; ++i) {
        if (boxes[i].isEmpty()) {
            edit.focus = i;
            break;
        }
    }
    return edit;
}

bool ResetCodeBoxes::backspace(int index, Edit &edit)
{
    if (index < 1 || index >= kCount || !boxes[index].isEmpty())
        return false;
    edit.changed = !boxes[index - 1].isEmpty();
    boxes[index - 1].clear();
    edit.focus = index - 1;
    return true;
}

} // namespace twk::account
