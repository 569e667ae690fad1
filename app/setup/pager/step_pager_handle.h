#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace twk::setup {

class StepPagerState;

// Lets a pager's owner move it from outside. It refers to at most one pager:
// the last one given it, until that one lets go or goes away.
class StepPagerHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Ignored without a pager, out of range or on the current page; the move
    // does not ask the pager's forward rule itself.
    Q_INVOKABLE void moveTo(int index);

    StepPagerState *pager() const;

private:
    friend class StepPagerState;
    QPointer<StepPagerState> pager_;
};

} // namespace twk::setup
