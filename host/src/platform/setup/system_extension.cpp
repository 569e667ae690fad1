#include "platform/setup/system_extension.h"

#include "platform/setup/setup_settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <future>
#include <thread>

namespace twk::host::setup {

namespace {

constexpr qint64 kMaxRecordBytes = 64 * 1024;

// Reads the record; a missing record is no extension at all.
bool readRecord(const QString &path, QJsonObject *record, QString *error)
{
    QFile f(path);
    if (!f.exists()) {
        *record = {};
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(kMaxRecordBytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("The system extension record is damaged");
        return false;
    }
    *record = doc.object();
    return true;
}

} // namespace

void postToDelegate(
    std::weak_ptr<SystemExtensionRequestDelegate> delegate, std::function<void(SystemExtensionRequestDelegate &)> fn)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [delegate = std::move(delegate), fn = std::move(fn)]() {
            if (auto d = delegate.lock())
                fn(*d);
        },
        Qt::QueuedConnection);
}

RecordSystemExtensionManager::RecordSystemExtensionManager(QString recordPath, std::function<CaptureDecision()> decide)
    : recordPath_(std::move(recordPath))
    , decide_(std::move(decide))
{ }

void RecordSystemExtensionManager::submitActivationRequest(
    RequestId request, const QString &identifier, std::weak_ptr<SystemExtensionRequestDelegate> delegate)
{
    // gsettings may take a moment: the check runs off the main thread.
    std::thread([path = recordPath_, decide = decide_, request, identifier, delegate]() {
        const CaptureDecision capture = decide ? decide() : CaptureDecision {};
        if (capture.settledNone()) {
            postToDelegate(delegate, [request, reason = capture.reason](SystemExtensionRequestDelegate &d) {
                d.requestDidFail(request, reason);
            });
            return;
        }
        QString error;
        QJsonObject old;
        const bool hadRecord = readRecord(path, &old, &error) && old.value("activated").toBool();
        if (hadRecord) {
            // The system would ask before replacing an installed copy; the answer
            // decides whether the record is rewritten.
            auto replace = std::make_shared<std::promise<ReplacementAction>>();
            auto answer = replace->get_future();
            postToDelegate(delegate, [request, replace](SystemExtensionRequestDelegate &d) {
                replace->set_value(d.actionForReplacingExtension(request));
            });
            if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready ||
                answer.get() != ReplacementAction::Replace) {
                postToDelegate(delegate, [request](SystemExtensionRequestDelegate &d) {
                    d.requestDidFail(request, QStringLiteral("The extension was not replaced"));
                });
                return;
            }
        }
        const QJsonObject record {{"bundleIdentifier", identifier}, {"activated", true}, {"enabled", true},
            {"captureMechanism", captureWord(capture.mechanism)}};
        bool ok = ensurePrivateDir(QFileInfo(path).absolutePath(), &error);
        if (ok) {
            QSaveFile f(path);
            ok = f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(record).toJson()) >= 0 && f.commit();
            if (!ok)
                error = f.errorString();
        }
        if (!ok) {
            postToDelegate(
                delegate, [request, error](SystemExtensionRequestDelegate &d) { d.requestDidFail(request, error); });
            return;
        }
        postToDelegate(delegate,
            [request](SystemExtensionRequestDelegate &d) { d.requestDidFinish(request, ActivationResult::Completed); });
    }).detach();
}

void RecordSystemExtensionManager::submitPropertiesRequest(
    RequestId request, const QString &identifier, std::weak_ptr<SystemExtensionRequestDelegate> delegate)
{
    QString error;
    QJsonObject record;
    if (!readRecord(recordPath_, &record, &error)) {
        postToDelegate(
            delegate, [request, error](SystemExtensionRequestDelegate &d) { d.requestDidFail(request, error); });
        return;
    }
    QList<SystemExtensionProperties> records;
    if (record.value("activated").toBool() && record.value("bundleIdentifier").toString() == identifier) {
        records.append({identifier, record.value("enabled").toBool(), false});
    }
    postToDelegate(delegate,
        [request, records](SystemExtensionRequestDelegate &d) { d.requestFoundProperties(request, records); });
}

} // namespace twk::host::setup
