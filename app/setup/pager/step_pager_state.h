#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace twk::setup {

class StepPagerHandle;

// The step pager's rules: which moves may start, which reported page becomes
// the current one, and how far a page is drawn from the centre. The QML pager
// owns one, animates its page view on moveRequested and reports the page the
// view settles on.
class StepPagerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    // function(index) -> bool; anything that is not a function, or an answer
    // that is not a bool, lets the pager move on.
    Q_PROPERTY(QJSValue canAdvance READ canAdvance WRITE setCanAdvance NOTIFY canAdvanceChanged)
    Q_PROPERTY(twk::setup::StepPagerHandle *handle READ handle WRITE setHandle NOTIFY handleChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    static constexpr int kMoveDurationMs = 200;

    using QObject::QObject;
    ~StepPagerState() override;

    int count() const { return count_; }
    void setCount(int count);
    QJSValue canAdvance() const { return canAdvance_; }
    void setCanAdvance(const QJSValue &rule);
    StepPagerHandle *handle() const { return handle_; }
    // Takes `handle` over, first letting go of the old one when it still
    // refers to this pager.
    void setHandle(StepPagerHandle *handle);
    int currentIndex() const { return current_; }

    // Whether `rule` lets the pager leave page `index`.
    Q_INVOKABLE static bool allows(const QJSValue &rule, int index);

    // A move by the pager's own controls: forward only past an allowed page.
    Q_INVOKABLE void goToPage(int index);
    // A move from the owner's handle: checks the range only; the page it
    // reaches is still reported like any other.
    void moveFromHandle(int index);
    // The page view settled on `index` (after a move or a swipe). Forward
    // past a page that is not allowed springs back to the current page.
    Q_INVOKABLE void reportPage(int index);

    // How far page `index` is from the view's position, in pages, 0..1.
    Q_INVOKABLE static double distance(double position, int index);
    Q_INVOKABLE static double scaleAt(double distance);
    Q_INVOKABLE static double opacityAt(double distance, bool edgeFade);

signals:
    void countChanged();
    void canAdvanceChanged();
    void handleChanged();
    void currentIndexChanged();
    // The page view should animate to `index` over kMoveDurationMs.
    void moveRequested(int index);

private:
    bool inRange(int index) const { return index >= 0 && index < count_; }

    int count_ = 0;
    int current_ = 0;
    QJSValue canAdvance_;
    QPointer<StepPagerHandle> handle_;
};

} // namespace twk::setup
