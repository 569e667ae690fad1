#pragma once

#include <QMetaEnum>
#include <QString>

namespace twk::look {

// The printed form of an enumeration member: "_" + enumeration + "." + member,
// e.g. "_GlyphShape.ring".
template<class E> QString enumText(E value)
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QStringLiteral("_%1.%2").arg(QLatin1String(meta.enumName()), QLatin1String(meta.valueToKey(int(value))));
}

} // namespace twk::look
