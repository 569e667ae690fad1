#pragma once

#include "support/qml_harness.h"

#include <QFile>
#include <QString>
#include <QUrl>

namespace twk::setup::test {

// Shows a scene of the window's size that imports the set-up module.
inline bool showSetupScene(twk::test::QmlHarness &h, const QString &body, bool active = false)
{
    static int scenes = 0;
    const QString path = h.dir.filePath(QStringLiteral("setup_scene%1.qml").arg(++scenes));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tarnwick.Foundation\n"
                              "import Tarnwick.Look\nimport Tarnwick.Setup\n%1\n")
                   .arg(body)
                   .toUtf8());
    file.close();
    const QUrl url = QUrl::fromLocalFile(path);
    return active ? h.showActive(url) : h.show(url);
}

} // namespace twk::setup::test
