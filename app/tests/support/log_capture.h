#pragma once

#include <QByteArray>
#include <QMessageLogContext>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

namespace twk::test {

// Collects the messages of one logging category while it lives; every other
// message goes on to the handler that was installed before. One at a time.
class LogCapture {
public:
    explicit LogCapture(const char *category)
        : category_(category)
    {
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return lines_; }
    QStringList linesStartingWith(const QString &prefix) const
    {
        return lines_.filter(QRegularExpression('^' + QRegularExpression::escape(prefix)));
    }
    void clear() { lines_.clear(); }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = current();
        if (self && context.category && self->category_ == context.category) {
            self->lines_ << message;
            return;
        }
        if (self && self->previous_)
            self->previous_(type, context, message);
    }

    QByteArray category_;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

} // namespace twk::test
