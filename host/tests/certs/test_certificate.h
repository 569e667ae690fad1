#pragma once

#include <QByteArray>
#include <QString>

namespace twk::host::testing {

// A fresh self-signed EC certificate with the given common name, as PEM.
QString selfSignedPem(const QString &commonName);

} // namespace twk::host::testing
