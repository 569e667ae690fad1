#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace twk::account {

// The six boxes of a reset code and how typing, pasting and backspace move
// through them. `focus` is the box that should have the keyboard next, -1 for
// none (the code is complete, or the last box was filled).
struct ResetCodeBoxes {
    static constexpr int kCount = 6;

    std::array<QString, kCount> boxes;
    bool operator==(const ResetCodeBoxes &) const = default;

    struct Edit {
        bool changed = false;
        // The box to focus, -1 to take the focus away, or kKeep.
        int focus = kKeep;
    };
    static constexpr int kKeep = -2;

    QString code() const;
    bool complete() const { return code().size() == kCount; }
    QStringList list() const;

    // The box's text after the user typed into box `index`.
    Edit typed(int index, const QString &text);
    // Letters and digits of `text`, one per box from `index` on.
    Edit pasted(int index, const QString &text);
    // Backspace pressed in box `index`: in an empty box past the first it
    // clears the box before and moves there; false lets the box edit normally.
    bool backspace(int index, Edit &edit);
};

} // namespace twk::account
