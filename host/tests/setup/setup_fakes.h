#pragma once

#include "channels/method_channel.h"
#include "platform/certs/nss_database.h"
#include "platform/setup/desktop_proxy.h"
#include "platform/setup/proxy_preferences_store.h"
#include "platform/setup/setup_operations.h"
#include "platform/setup/system_extension.h"
#include "platform/setup/trust_store.h"

#include "twk/testing/test_pki.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace twk::host::setup::test {

// Spins the calling thread's event loop until the condition holds, and reports false on a timeout
// instead of failing the test itself. Callers therefore wrap it in an assertion or check its
// result.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The deadline is looked at only after the condition has failed, so a condition that
        // already holds succeeds even with a timeout of 0.
        if (deadline.hasExpired())
            return false;
        // Events posted to this thread are delivered only while its loop runs; a plain sleep here
        // would leave a queued reply undelivered until the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Collects diagnostics from any thread.
class LogCollector {
public:
    // The returned function captures the collector by address, so the collector has to outlive the
    // last use of the sink.
    LogSink sink()
    {
        return [this](const QString &line) {
            QMutexLocker lock(&mutex_);
            lines_ << line;
        };
    }
    // Returns a copy taken under the lock, so callers can walk it while other threads go on
    // logging.
    QStringList lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    // Counts whole lines that are exactly equal; text that merely contains the wanted line does
    // not count.
    int count(const QString &line) const { return int(lines().count(line)); }
    bool hasPrefix(const QString &prefix) const
    {
        // One snapshot supplies both iterators. Calling lines() twice would take begin and end
        // from two different lists.
        const QStringList all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.startsWith(prefix); });
    }

private:
    mutable QMutex mutex_;
    QStringList lines_;
};

// Keeps configurations in a plain list that tests fill and inspect directly. The id is the key for
// save, load and status changes.
class FakeStore : public ProxyPreferencesStore {
public:
    QList<TransparentProxyConfiguration> configs;
    // The failure check comes before any change, so a failing save leaves the list and the counter
    // as they were.
    QString failLoadAll, failSave, failLoad;
    // Counts saves that got past the failure check, both new entries and updates.
    int saves = 0;

    bool loadAll(QList<TransparentProxyConfiguration> *out, QString *error) override
    {
        QMutexLocker lock(&mutex);
        if (!failLoadAll.isEmpty())
            return *error = failLoadAll, false;
        *out = configs;
        return true;
    }
    // An empty id means a new configuration, which is given an id and appended. Any other id
    // overwrites the entry that has it; an id not in the list stores nothing and still answers
    // true.
    bool save(TransparentProxyConfiguration *c, QString *error) override
    {
        QMutexLocker lock(&mutex);
        if (!failSave.isEmpty())
            return *error = failSave, false;
        ++saves;
        if (c->id.isEmpty()) {
            // The id goes into the caller's object before the copy is appended, so a later load
            // with that object finds the entry. With one configuration in the list, the new one
            // becomes "cfg-2".
            c->id = QStringLiteral("cfg-%1").arg(configs.size() + 1);
            configs.append(*c);
            return true;
        }
        for (auto &x : configs) {
            if (x.id == c->id)
                x = *c;
        }
        return true;
    }
    // Only the id of the passed object is used for the lookup; on a match the whole object is
    // replaced by the stored one, on a miss it stays as it was.
    bool load(TransparentProxyConfiguration *c, QString *error) override
    {
        QMutexLocker lock(&mutex);
        if (!failLoad.isEmpty())
            return *error = failLoad, false;
        for (const auto &x : configs) {
            if (x.id == c->id)
                return *c = x, true;
        }
        return *error = QStringLiteral("gone"), false;
    }
    // Changes the status alone, leaving the enabled flag as saved. An unknown id is accepted
    // silently.
    bool setConnectionStatus(const QString &id, ProxyConnectionStatus status, QString *) override
    {
        QMutexLocker lock(&mutex);
        for (auto &x : configs) {
            if (x.id == id)
                x.status = status;
        }
        return true;
    }

    // The address differs from the socket path that SetupHarness configures, so a test can tell
    // whether a start rewrote a reused configuration.
    static TransparentProxyConfiguration ours(bool enabled, ProxyConnectionStatus status, QString id)
    {
        TransparentProxyConfiguration c;
        c.id = std::move(id);
        c.protocolType = QStringLiteral("tunnelProvider");
        c.providerBundleIdentifier = QStringLiteral("com.brackwell.tarnwick.redirector");
        c.serverAddress = QStringLiteral("/old.sock");
        c.enabled = enabled;
        c.status = status;
        return c;
    }

    // Not recursive: a method that holds it must not call another one that locks it.
    QMutex mutex;
};

// Models the desktop settings as a single flag: a successful apply sets it and a restore clears
// it. The two counters record how often each was done.
class FakeDesktopProxy : public DesktopProxy {
public:
    // Available by default, so a harness whose daemon says nothing still has a working capture
    // mechanism.
    std::atomic<bool> isAvailable {true};
    std::atomic<int> applies {0}, restores {0};
    std::atomic<bool> remembered {false};
    QString failApply;

    bool available() override { return isAvailable; }
    bool apply(QString *error) override
    {
        // A failed apply returns before the counter and the flag change, so nothing is remembered
        // that would need restoring.
        if (!failApply.isEmpty())
            return *error = failApply, false;
        ++applies;
        remembered = true;
        return true;
    }
    bool restore(QString *) override
    {
        // Counted even when nothing is remembered, so a needless restore shows up in a test.
        ++restores;
        remembered = false;
        return true;
    }
    bool hasRemembered() override { return remembered; }
};

// Properties requests are answered at once from `records` (or failed with
// `propertiesError`) unless `holdProperties` is set; activations are kept for
// the test to answer through the delegate.
class FakeExtensionManager : public SystemExtensionManager {
public:
    QMutex mutex;
    QList<SystemExtensionProperties> records;
    QString propertiesError;
    bool holdProperties = false;
    // Filled only while holdProperties is set; a test takes the id from here to answer the request
    // itself.
    QList<RequestId> heldProperties;
    QList<RequestId> activations;
    // Counts held requests too, which lets a test wait until one is in flight.
    std::atomic<int> propertiesRequests {0};

    void submitActivationRequest(
        RequestId request, const QString &, std::weak_ptr<SystemExtensionRequestDelegate>) override
    {
        QMutexLocker lock(&mutex);
        activations << request;
    }
    void submitPropertiesRequest(
        RequestId request, const QString &, std::weak_ptr<SystemExtensionRequestDelegate> delegate) override
    {
        ++propertiesRequests;
        QMutexLocker lock(&mutex);
        if (holdProperties) {
            heldProperties << request;
            return;
        }
        // Records and error are copied at the time of the request, so a later setEnabled affects
        // only later requests.
        const auto answer = records;
        const QString error = propertiesError;
        postToDelegate(delegate, [request, answer, error](SystemExtensionRequestDelegate &d) {
            // A set error wins: the records are then not delivered, even if they say enabled.
            if (error.isEmpty())
                d.requestFoundProperties(request, answer);
            else
                d.requestDidFail(request, error);
        });
    }
    // Replaces the whole list with one record for our extension that is not awaiting approval.
    void setEnabled(bool enabled)
    {
        QMutexLocker lock(&mutex);
        records = {{QStringLiteral("com.brackwell.tarnwick.redirector"), enabled, false}};
    }
    QList<RequestId> activationList()
    {
        QMutexLocker lock(&mutex);
        return activations;
    }
};

class FakeTrustStore : public TrustStore {
public:
    std::map<TrustDomain, TrustDomainListing> listings;
    TrustDomainListing copyCertificates(TrustDomain domain) override
    {
        auto it = listings.find(domain);
        // A domain the test did not fill reports that it has no trust settings, which is distinct
        // from a listing with status 0 and no certificates.
        if (it == listings.end())
            return {TrustDomainListing::kNoTrustSettings, {}};
        return it->second;
    }
};

class FakeNssDatabase : public certs::NssDatabase {
public:
    QMutex mutex;
    bool certutilFound = true;
    QByteArray pem;

    QString location() const override { return QStringLiteral("/home/u/.pki/nssdb"); }
    // The requested name is ignored; the answer is whatever PEM the test stored. The detail text
    // is filled in even when there is a PEM.
    certs::NssListing certificatesNamed(const QString &) override
    {
        QMutexLocker lock(&mutex);
        certs::NssListing l;
        l.certutilFound = certutilFound;
        l.pem = pem;
        l.detail = certutilFound ? QStringLiteral("not found") : certs::certutilMissingMessage();
        return l;
    }
};

// A channel on a messenger of its own whose calls go to one SetupOperations.
class OperationsChannel {
public:
    OperationsChannel() = default;
    explicit OperationsChannel(std::shared_ptr<SetupOperations> operations) { attach(std::move(operations)); }

    void attach(std::shared_ptr<SetupOperations> operations)
    {
        ops = std::move(operations);
        // The handler reads ops at each call, so attaching again redirects later calls to the new
        // object.
        messenger.setMethodCallHandler(kChannel, [this](const channels::MethodCall &call, channels::ChannelReply r) {
            const QString &m = call.method;
            if (m == "installSystemExtension")
                return ops->installSystemExtension(r);
            if (m == "systemExtensionState")
                return ops->systemExtensionStateCall(r);
            // A missing or non-numeric argument converts to 0.
            if (m == "awaitSystemExtensionEnabled")
                return ops->awaitSystemExtensionEnabled(call.arguments.toLongLong(), r);
            if (m == "cancelAwaitSystemExtensionEnabled")
                return ops->cancelAwaitSystemExtensionEnabled(r);
            if (m == "startProxy")
                return ops->handleStartProxy(r);
            if (m == "stopProxy")
                return ops->handleStopProxy(r);
            if (m == "checkSetupStatus")
                return ops->checkSetupStatus(r);
            r.notImplemented();
        });
    }

    using Slot = std::shared_ptr<std::optional<channels::ChannelResult>>;

    // Returns at once with an empty slot. The callback shares ownership of it, so a test may drop
    // the returned slot while the reply is still outstanding.
    Slot call(const QString &method, const QVariant &args = {})
    {
        auto slot = std::make_shared<std::optional<channels::ChannelResult>>();
        messenger.invokeMethod(kChannel, method, args, &context, [slot](const auto &r) { *slot = r; });
        return slot;
    }
    // The reply's value, or an invalid QVariant when none came in time.
    static QVariant valueOf(const Slot &slot, int timeoutMs = 10000)
    {
        // A timeout, an error reply and a not-implemented reply all give the same invalid
        // QVariant. Tests that expect an error must look into the slot instead.
        if (!waitUntil([&] { return slot->has_value(); }, timeoutMs) || !(*slot)->isValue())
            return {};
        return (*slot)->value();
    }
    QVariant callValue(const QString &method, const QVariant &args = {}) { return valueOf(call(method, args)); }

    static QVariantMap status(const QString &word) { return {{QStringLiteral("status"), word}}; }

    static inline const QString kChannel = QStringLiteral("setup-test");
    std::shared_ptr<SetupOperations> ops;
    channels::ChannelMessenger messenger;
    QObject context;
};

// SetupOperations over fakes of every layer.
class SetupHarness : public OperationsChannel {
public:
    LogCollector log;
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<FakeDesktopProxy> desktop = std::make_shared<FakeDesktopProxy>();
    std::shared_ptr<FakeExtensionManager> extensions = std::make_shared<FakeExtensionManager>();
    std::shared_ptr<FakeTrustStore> trust = std::make_shared<FakeTrustStore>();
    std::shared_ptr<FakeNssDatabase> nss = std::make_shared<FakeNssDatabase>();
    std::atomic<bool> daemon {false};
    // The daemon's root; the user's NSS database holds it from the start.
    const QByteArray rootPem = QByteArray::fromStdString(twk::testing::TestCa("Tarnwick").certPem());
    // Derived from rootPem, so it must stay declared after it: members are initialised in
    // declaration order.
    const QByteArray rootKey = DirectoryTrustStore::parsePem(rootPem).value(0).publicKey;

    // What the live daemon's capture record says; nothing by default.
    void daemonSays(std::optional<common::CaptureMechanism> word)
    {
        QMutexLocker lock(&captureMutex);
        daemonWord = word;
    }
    // A root named "Tarnwick" of the daemon's key, as the trust store lists it.
    TrustedCertificate trustedRoot() const { return {"Tarnwick", 0, "CN=Tarnwick", 0, std::nullopt, rootKey}; }

    // The pause between polls is a parameter so that a test can rule out a second poll with a very
    // long one, or force many with a short one.
    explicit SetupHarness(std::chrono::milliseconds pollPause = std::chrono::milliseconds(1000))
    {
        nss->pem = rootPem;
        SetupDependencies d;
        d.store = store;
        d.desktopProxy = desktop;
        d.daemonCapture = [this] {
            QMutexLocker lock(&captureMutex);
            return daemonWord;
        };
        d.extensions = extensions;
        d.trust = trust;
        d.daemonRootKey = [this]() -> std::optional<QByteArray> { return rootKey; };
        d.nss = nss;
        d.daemonEnabled = [this] { return daemon.load(); };
        d.twkSocketPath = QStringLiteral("/state/twk-daemon/twk-agent.sock");
        d.log = log.sink();
        d.pollPause = pollPause;
        // Comes last because the dependencies are moved into the new object; anything set on them
        // afterwards would not reach it.
        attach(SetupOperations::create(std::move(d)));
    }

private:
    QMutex captureMutex;
    std::optional<common::CaptureMechanism> daemonWord;
};

} // namespace twk::host::setup::test
