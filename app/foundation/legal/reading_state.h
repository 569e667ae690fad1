#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace twk::legal {

// The fades of a scrolling page: the top one once the page has moved more than
// 4 px, the bottom one while more than 4 px are left below.
class ScrollEdges : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool topFade READ topFade NOTIFY changed)
    Q_PROPERTY(bool bottomFade READ bottomFade NOTIFY changed)
public:
    static constexpr double kSlack = 4;

    struct State {
        bool top = false;
        bool bottom = true;
        bool operator==(const State &) const = default;
    };

    using QObject::QObject;

    bool topFade() const { return state_.top; }
    bool bottomFade() const { return state_.bottom; }

    // On every scroll change and once after the first frame. Nothing happens
    // before the view is laid out, and the signal fires only when a flag changes.
    Q_INVOKABLE void update(bool laidOut, double offset, double maxOffset);

signals:
    void changed();

private:
    State state_;
};

// Whether the reader of a document has reached its end: within 20 px of it,
// or at once when the text does not scroll. Once read it stays read.
class ReadProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool read READ read NOTIFY changed)
public:
    static constexpr double kEndSlack = 20;

    using QObject::QObject;

    bool read() const { return read_; }

    // Once, after the first frame.
    Q_INVOKABLE void firstFrame(double maxOffset);
    Q_INVOKABLE void scrolled(double offset, double maxOffset);

signals:
    void changed();

private:
    void markRead();

    bool read_ = false;
};

} // namespace twk::legal
