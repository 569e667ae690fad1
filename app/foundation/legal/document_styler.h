#pragma once

#include "theme/theme_values.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace twk::legal {

// Renders a markdown document with the dialog's styles: Qt's markdown reader
// builds the document, its blocks and fragments are restyled from the theme,
// and the result is handed to QML as rich text.
class DocumentStyler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString html(const QString &markdown, const twk::theme::ThemeColors &colors,
        const twk::theme::ThemeTextStyles &styles) const;

    static void style(QTextDocument &document, const theme::AppColors &colors, const theme::AppTextStyles &styles);
};

} // namespace twk::legal
