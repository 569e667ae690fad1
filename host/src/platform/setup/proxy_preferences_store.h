#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace twk::host::setup {

// The connection states the callers tell apart (the values of the VPN status list).
enum class ProxyConnectionStatus { Invalid = 0, Disconnected = 1, Connecting = 2, Connected = 3 };

// One saved transparent-proxy configuration. `protocolType` is "tunnelProvider"
// for the only protocol we write; other values are kept as found.
struct TransparentProxyConfiguration {
    QString id; // assigned by the store on the first save
    std::optional<QString> protocolType;
    std::optional<QString> providerBundleIdentifier;
    QString serverAddress;
    QString localizedDescription;
    bool enabled = false;
    ProxyConnectionStatus status = ProxyConnectionStatus::Disconnected;

    // Ours: a tunnel-provider protocol whose provider identifier equals `identifier`.
    bool isOurs(const QString &identifier) const;
};

// The network-extension preferences: every configuration of the application,
// kept across runs. Each call returns false (and an error text) on failure.
class ProxyPreferencesStore {
public:
    virtual ~ProxyPreferencesStore() = default;

    virtual bool loadAll(QList<TransparentProxyConfiguration> *out, QString *error) = 0;
    // Saves `config`, adding it when it has no id yet (the id is set then).
    virtual bool save(TransparentProxyConfiguration *config, QString *error) = 0;
    // Reloads `config` by its id.
    virtual bool load(TransparentProxyConfiguration *config, QString *error) = 0;
    virtual bool setConnectionStatus(const QString &id, ProxyConnectionStatus status, QString *error) = 0;
};

// The store as a JSON file, written atomically; a missing file holds nothing.
class FileProxyPreferencesStore : public ProxyPreferencesStore {
public:
    explicit FileProxyPreferencesStore(QString path);

    bool loadAll(QList<TransparentProxyConfiguration> *out, QString *error) override;
    bool save(TransparentProxyConfiguration *config, QString *error) override;
    bool load(TransparentProxyConfiguration *config, QString *error) override;
    bool setConnectionStatus(const QString &id, ProxyConnectionStatus status, QString *error) override;

private:
    bool write(const QList<TransparentProxyConfiguration> &all, QString *error);

    QString path_;
};

} // namespace twk::host::setup
