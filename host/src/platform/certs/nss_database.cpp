#include "platform/certs/nss_database.h"

#include "platform/certs/administrator_helper.h"
#include "platform/tools/qt_tool_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace twk::host::certs {

QString certutilMissingMessage()
{
    return QStringLiteral("certutil was not found. Install the NSS tools (libnss3-tools) and try again.");
}

CertutilNssDatabase::CertutilNssDatabase(QString certutil, QString folder, std::shared_ptr<tools::ToolRunner> runner)
    : certutil_(std::move(certutil))
    , folder_(std::move(folder))
    , runner_(std::move(runner))
{ }

QString CertutilNssDatabase::certutil() const
{
    return resolveProgram(certutil_);
}

NssListing CertutilNssDatabase::certificatesNamed(const QString &nickname)
{
    NssListing listing;
    const QString program = certutil();
    if (program.isEmpty()) {
        listing.certutilFound = false;
        listing.detail = certutilMissingMessage();
        return listing;
    }
    // -a: every certificate under the nickname, as PEM. A nickname it does not
    // know, or a folder without a database, is a failure status.
    const ToolResult r = runner_->run(tools::toolRequest(program,
        {QStringLiteral("-L"), QStringLiteral("-d"), QStringLiteral("sql:") + folder_, QStringLiteral("-n"), nickname,
            QStringLiteral("-a")}));
    const QString output = tools::toolText(r);
    if (r.ok() && output.contains(QLatin1String("-----BEGIN CERTIFICATE-----")))
        listing.pem = output.toUtf8();
    else
        listing.detail = output.section(QLatin1Char('\n'), 0, 0).left(200);
    return listing;
}

std::optional<QString> CertutilNssDatabase::create()
{
    if (QFileInfo::exists(QDir(folder_).filePath(QStringLiteral("cert9.db"))))
        return std::nullopt;
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const ToolResult created = runner_->run(tools::toolRequest(certutil(),
        {QStringLiteral("-N"), QStringLiteral("--empty-password"), QStringLiteral("-d"),
            QStringLiteral("sql:") + folder_}));
    if (!created.ok())
        return QStringLiteral("could not create the NSS database %1: %2").arg(folder_, tools::toolText(created));
    return std::nullopt;
}

std::optional<QString> CertutilNssDatabase::addRoot(const QString &pemFile)
{
    const ToolResult added = runner_->run(tools::toolRequest(certutil(),
        {QStringLiteral("-A"), QStringLiteral("-d"), QStringLiteral("sql:") + folder_, QStringLiteral("-n"),
            kNssNickname, QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-i"), pemFile}));
    if (!added.ok())
        return QStringLiteral("certutil could not add the root to %1: %2").arg(folder_, tools::toolText(added));
    return std::nullopt;
}

} // namespace twk::host::certs
