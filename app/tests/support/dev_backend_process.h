#pragma once

#include "support/test_support.h"
#include "twk/testing/qprocess_lifetime.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace twk::test {

// The development backend (tools/devbackend) as a process of its own on a
// free port with its store in `dbPath`; stopped with this object.
class DevBackendProcess {
public:
    // False when it did not start or never said where it listens.
    bool start(const QString &program, const QString &dbPath)
    {
        process_.setProgram(program);
        process_.setArguments({"--port", "0", "--db", dbPath});
        process_.setStandardErrorFile(QProcess::nullDevice()); // one line per request
        twk::testing::tieToTest(process_);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        QString out;
        const QRegularExpression listening(QStringLiteral("Listening on (http://127\\.0\\.0\\.1:\\d+)"));
        const QRegularExpression demo(QStringLiteral("Demo account: (\\S+) / (\\S+)"));
        if (!waitUntil([&] {
                out += QString::fromUtf8(process_.readAllStandardOutput());
                return listening.match(out).hasMatch();
            }))
            return false;
        baseUrl = QUrl(listening.match(out).captured(1));
        const auto account = demo.match(out);
        demoEmail = account.captured(1);
        demoPassword = account.captured(2);
        return account.hasMatch();
    }
    ~DevBackendProcess()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

    QUrl baseUrl;
    QString demoEmail;
    QString demoPassword;

private:
    QProcess process_;
};

} // namespace twk::test
