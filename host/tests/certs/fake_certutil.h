#pragma once

#include "../daemon/fake_tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace twk::host::testing {

// A certutil stand-in whose database is a folder: "-A" appends the PEM file
// to "<db>/<nickname>.pem", "-L -n <nickname> -a" prints that file (or fails
// as certutil does for a nickname it does not know), "-N" creates cert9.db.
class FakeCertutil {
public:
    FakeCertutil()
    {
        writeScript(program(), QStringLiteral(R"SH(
while [ $# -gt 0 ]; do
  case "$1" in
    -L|-A|-N) op="$1" ;;
    -d) db="${2#sql:}"; shift ;;
    -n) name="$2"; shift ;;
    -i) in="$2"; shift ;;
    -t) shift ;;
  esac
  shift
done
case "$op" in
  -N) mkdir -p "$db" && : > "$db/cert9.db" ;;
  -A) cat "$in" >> "$db/$name.pem" ;;
  -L) if [ -f "$db/$name.pem" ]; then cat "$db/$name.pem"; exit 0; fi
      echo "certutil: Could not find cert: $name"; exit 255 ;;
esac
)SH"));
        QDir().mkpath(db());
    }

    QString program() const { return dir.filePath("certutil"); }
    QString db() const { return dir.filePath("nssdb"); }
    // The database holds `pem` under `nickname`, beside what it held.
    void hold(const QByteArray &pem, const QString &nickname = QStringLiteral("Tarnwick"))
    {
        QFile f(QDir(db()).filePath(nickname + ".pem"));
        f.open(QIODevice::Append);
        f.write(pem);
    }

    QTemporaryDir dir;
};

} // namespace twk::host::testing
