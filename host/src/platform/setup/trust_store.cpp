#include "platform/setup/trust_store.h"

#include "platform/certs/nss_database.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace twk::host::setup {

namespace {

constexpr int kListFailed = -1;

QString commonNameOf(X509_NAME *name, int *status)
{
    *status = 0;
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0)
        return {};
    ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0) {
        ERR_clear_error();
        *status = -1;
        return {};
    }
    QString cn = QString::fromUtf8(reinterpret_cast<const char *>(utf8), len);
    OPENSSL_free(utf8);
    return cn;
}

QString summaryOf(X509_NAME *name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, int(len));
}

QByteArray publicKeyOf(X509 *cert)
{
    unsigned char *der = nullptr;
    const int len = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    if (len <= 0) {
        ERR_clear_error();
        return {};
    }
    QByteArray key(reinterpret_cast<const char *>(der), len);
    OPENSSL_free(der);
    return key;
}

bool matches(const TrustedCertificate &c)
{
    return c.commonName == QLatin1String("Tarnwick") ||
        c.subjectSummary.contains(QLatin1String("Tarnwick"), Qt::CaseInsensitive);
}

} // namespace

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

DirectoryTrustStore::DirectoryTrustStore(QString adminDir, QString userDir, LogSink log)
    : adminDir_(std::move(adminDir))
    , userDir_(std::move(userDir))
    , log_(std::move(log))
{ }

QList<TrustedCertificate> DirectoryTrustStore::parsePem(const QByteArray &pem)
{
    QList<TrustedCertificate> out;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (!bio)
        return out;
    while (X509 *raw = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        std::unique_ptr<X509, decltype(&X509_free)> cert(raw, X509_free);
        TrustedCertificate c;
        X509_NAME *subject = X509_get_subject_name(cert.get());
        c.commonName = commonNameOf(subject, &c.commonNameStatus);
        c.subjectSummary = summaryOf(subject);
        c.publicKey = publicKeyOf(cert.get());
        out.append(c);
    }
    // The loop ends on "no start line" at the end of the text; not an error.
    ERR_clear_error();
    return out;
}

TrustDomainListing DirectoryTrustStore::copyCertificates(TrustDomain domain)
{
    TrustDomainListing listing;
    const QString dir = domain == TrustDomain::Admin ? adminDir_ : userDir_;
    const QFileInfo info(dir);
    if (dir.isEmpty() || !info.exists()) {
        listing.status = TrustDomainListing::kNoTrustSettings;
        return listing;
    }
    if (!info.isDir() || !info.isReadable()) {
        listing.status = kListFailed;
        return listing;
    }
    QDirIterator it(dir, {QStringLiteral("*.crt"), QStringLiteral("*.pem")}, QDir::Files | QDir::Readable,
        QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext() && files.size() < kMaxFiles)
        files << it.next();
    files.sort();
    for (const QString &path : files) {
        QFile f(path);
        if (f.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly)) {
            log_(QStringLiteral("[CACheck]   skipped %1: unreadable or too large").arg(path));
            continue;
        }
        const QList<TrustedCertificate> certs = parsePem(f.readAll());
        if (certs.isEmpty())
            log_(QStringLiteral("[CACheck]   skipped %1: no PEM certificate").arg(path));
        listing.certificates += certs;
    }
    if (listing.certificates.isEmpty() && files.isEmpty())
        listing.status = TrustDomainListing::kNoTrustSettings;
    return listing;
}

bool checkTrustDomain(
    TrustStore &store, TrustDomain domain, const QString &label, const QByteArray &daemonRootKey, const LogSink &log)
{
    const TrustDomainListing listing = store.copyCertificates(domain);
    const QString prefix = QStringLiteral("[CACheck] domain=") + label;
    if (listing.status == TrustDomainListing::kNoTrustSettings) {
        log(prefix + QStringLiteral(": empty (errSecNoTrustSettings)"));
        return false;
    }
    if (listing.status != 0) {
        log(prefix + QStringLiteral(": SecTrustSettingsCopyCertificates failed status=") +
            QString::number(listing.status));
        return false;
    }
    const auto &certs = listing.certificates;
    log(prefix + QStringLiteral(": %1 cert(s) with trust settings").arg(certs.size()));
    for (int i = 0; i < certs.size(); ++i) {
        const TrustedCertificate &c = certs[i];
        log(QStringLiteral("[CACheck]   cert %1: CN='%2' summary='%3' cnStatus=%4")
                .arg(i)
                .arg(c.commonName, c.subjectSummary)
                .arg(c.commonNameStatus));
        if (!matches(c))
            continue;
        // A root the daemon no longer signs with: its leaves would not verify.
        if (c.publicKey != daemonRootKey) {
            log(QStringLiteral("[CACheck]   matched cert has another key than the daemon's root: stale"));
            continue;
        }
        log(QStringLiteral("[CACheck]   matched cert: trust copy status=%1").arg(c.trustCopyStatus));
        if (c.trustCopyStatus != 0)
            continue;
        if (!c.trustSettings) {
            log(QStringLiteral("[CACheck]   trust settings nil → trusted (default)"));
            return true;
        }
        log(QStringLiteral("[CACheck]   trust settings entries=%1").arg(c.trustSettings->size()));
        if (c.trustSettings->isEmpty()) {
            log(QStringLiteral("[CACheck]   trust settings empty → trusted (default)"));
            return true;
        }
        for (const QVariantMap &entry : *c.trustSettings) {
            const QVariant result = entry.value(QStringLiteral("kSecTrustSettingsResult"));
            bool isNumber = false;
            switch (result.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
                isNumber = true;
                break;
            default:
                break;
            }
            if (isNumber && result.toDouble() == 1.0) {
                log(QStringLiteral("[CACheck]   entry has trustRoot result → trusted"));
                return true;
            }
        }
        log(QStringLiteral("[CACheck]   matched cert but no trustRoot in settings"));
    }
    return false;
}

bool isTWKRootCAInstalled(
    TrustStore &store, const std::optional<QByteArray> &daemonRootKey, certs::NssDatabase &nss, const LogSink &log)
{
    log(QStringLiteral("[CACheck] Probing trust domains for Tarnwick root CA"));
    if (!daemonRootKey) {
        log(QStringLiteral("[CACheck] The daemon's root certificate cannot be read: no root to compare with"));
        return false;
    }
    if (!checkTrustDomain(store, TrustDomain::Admin, QStringLiteral("admin"), *daemonRootKey, log) &&
        !checkTrustDomain(store, TrustDomain::User, QStringLiteral("user"), *daemonRootKey, log)) {
        log(QStringLiteral("[CACheck] No matching trusted cert in admin or user domain"));
        return false;
    }
    const certs::NssListing listing = nss.certificatesNamed(certs::kNssNickname);
    const QString prefix = QStringLiteral("[CACheck] NSS database %1: ").arg(nss.location());
    if (!listing.certutilFound) {
        log(prefix + listing.detail);
        return false;
    }
    const QList<TrustedCertificate> held = DirectoryTrustStore::parsePem(listing.pem);
    if (std::any_of(held.begin(), held.end(), [&](const auto &c) { return c.publicKey == *daemonRootKey; })) {
        log(prefix + QStringLiteral("holds the daemon's root"));
        return true;
    }
    if (held.isEmpty())
        log(prefix + QStringLiteral("no root named %1 (%2)").arg(certs::kNssNickname, listing.detail));
    else
        log(prefix +
            QStringLiteral("%1 root(s) named %2, none of the daemon's key").arg(held.size()).arg(certs::kNssNickname));
    return false;
}

std::optional<QByteArray> readRootPublicKey(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile() || (info.ownerId() != 0 && info.ownerId() != ::geteuid()))
            continue;
        QFile f(path);
        if (f.size() > DirectoryTrustStore::kMaxFileBytes || !f.open(QIODevice::ReadOnly))
            continue;
        const QList<TrustedCertificate> certs = DirectoryTrustStore::parsePem(f.readAll());
        if (!certs.isEmpty() && !certs.first().publicKey.isEmpty())
            return certs.first().publicKey;
    }
    return std::nullopt;
}

} // namespace twk::host::setup
