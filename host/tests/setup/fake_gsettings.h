#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace twk::host::setup::test {

// A gsettings stand-in: a shell script whose keys are files "<schema>.<key>"
// beside it. The schema exists while "has-schema" does; "fail-set" refuses writes;
// "lose-set" takes them and keeps none, as gsettings does when dconf has no
// session bus; "hang-set" holds the first write until "release" appears.
class FakeGsettings {
public:
    explicit FakeGsettings(bool withSchema = true)
    {
        QFile script(program());
        script.open(QIODevice::WriteOnly);
        script.write(R"SH(#!/bin/sh
db="$(dirname "$0")"
case "$1" in
  list-keys)
    if [ -f "$db/has-schema" ] && [ "$2" = org.gnome.system.proxy ]; then echo mode; exit 0; fi
    echo "No such schema $2" >&2; exit 1 ;;
  get)
    if [ -f "$db/$2.$3" ]; then cat "$db/$2.$3"; exit 0; fi
    echo "No such key $3" >&2; exit 1 ;;
  set)
    if [ -f "$db/fail-set" ]; then echo "set refused" >&2; exit 1; fi
    if [ -f "$db/lose-set" ]; then echo "failed to commit changes to dconf" >&2; exit 0; fi
    printf '%s\n' "$4" > "$db/$2.$3"
    # "hang-set": the switch stops after its first write, for a test to kill it there.
    if [ -f "$db/hang-set" ]; then
      : > "$db/hung"
      while [ -d "$db" ] && [ ! -f "$db/release" ]; do sleep 0.05; done
    fi
    exit 0 ;;
esac
exit 2
)SH");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (withSchema)
            touch("has-schema");
        // The user's own settings.
        put("org.gnome.system.proxy", "mode", "'auto'");
        put("org.gnome.system.proxy", "ignore-hosts", "['localhost', '*.corp']");
        put("org.gnome.system.proxy.http", "host", "'proxy.corp'");
        put("org.gnome.system.proxy.http", "port", "3128");
        put("org.gnome.system.proxy.https", "host", "''");
        put("org.gnome.system.proxy.https", "port", "0");
    }

    ~FakeGsettings() { touch("release"); }

    QString program() const { return dir.filePath("gsettings"); }
    QString savedPath() const { return dir.filePath("state/desktop-proxy-saved.json"); }

    void put(const QString &schema, const QString &key, const QByteArray &value)
    {
        QFile f(dir.filePath(schema + "." + key));
        f.open(QIODevice::WriteOnly);
        f.write(value + "\n");
    }
    QString get(const QString &schema, const QString &key) const
    {
        QFile f(dir.filePath(schema + "." + key));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).trimmed();
    }
    void touch(const QString &name)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
    }
    void remove(const QString &name) { QFile::remove(dir.filePath(name)); }

    QTemporaryDir dir;
};

} // namespace twk::host::setup::test
