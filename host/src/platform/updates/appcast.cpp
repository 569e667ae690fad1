/*
 * Turns the bytes of an RSS feed into update items and picks the one to offer. The parser makes
 * one forward pass, filling a single open item at a time and keeping it at its end tag only if it
 * has a version and an archive address; an error drops the whole result. The version comparison
 * gives the order by which the newest item above the running version is then chosen. Signatures
 * are only decoded here, not checked.
 */
#include "platform/updates/appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace twk::host::updates {

namespace {

// A number that does not parse is kept as its raw text: type integer turns " 12 " into 12, but
// "12a" stays the string "12a". For a boolean, "true" in any case is true and other text, "1"
// included, is false. A missing or unknown type keeps the text.
QVariant typedValue(const QString &type, const QString &text)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("boolean"))
        return text.trimmed().toLower() == QLatin1String("true");
    bool ok = false;
    if (t == QLatin1String("integer")) {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    if (t == QLatin1String("real")) {
        const double v = text.trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant(text);
    }
    return text;
}

} // namespace

AppcastParse parseAppcast(const QByteArray &xml)
{
    AppcastParse out;
    QXmlStreamReader r(xml);
    bool sawRss = false;
    bool sawChannel = false;
    std::optional<AppcastItem> item;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The namespace address decides, not the prefix, so a feed may bind any prefix to it.
            const bool ours = r.namespaceUri() == kAppcastNamespace;
            // A view into the reader's buffer: it is compared before a branch reads further and
            // must not be used after that.
            const QStringView name = r.name();
            if (!sawRss) {
                if (name != QLatin1String("rss"))
                    return {{}, QStringLiteral("The feed is no RSS document.")};
                sawRss = true;
            } else if (!item && !ours && name == QLatin1String("channel")) {
                sawChannel = true;
            } else if (!item && !ours && name == QLatin1String("item")) {
                item = AppcastItem {};
            } else if (item && !ours && name == QLatin1String("title")) {
                // Taken only inside an item, so the channel's own title is passed over.
                // readElementText() raises an error on a child element, which fails the whole feed
                // below.
                item->title = r.readElementText().trimmed();
            } else if (item && !ours && name == QLatin1String("enclosure")) {
                const auto a = r.attributes();
                item->archiveUrl = QUrl(a.value(QStringLiteral("url")).toString().trimmed());
                bool ok = false;
                const qint64 len = a.value(QStringLiteral("length")).toLongLong(&ok);
                // A missing, unreadable or negative length becomes -1, while "0" stays 0.
                item->length = ok && len >= 0 ? len : -1;
                const QString sig = a.value(kAppcastNamespace, QStringLiteral("edSignature")).toString().trimmed();
                const auto decoded =
                    QByteArray::fromBase64Encoding(sig.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                // Text that is not strict base64 leaves the signature empty, which onFeed()
                // refuses as unsigned.
                item->signature = decoded ? *decoded : QByteArray();
            } else if (item && ours && name == QLatin1String("version")) {
                item->version = r.readElementText().trimmed();
            } else if (item && ours && name == QLatin1String("shortVersionString")) {
                item->shortVersion = r.readElementText().trimmed();
            } else if (item && ours && name == QLatin1String("property")) {
                const QString key = r.attributes().value(QStringLiteral("name")).toString().trimmed();
                const QString type = r.attributes().value(QStringLiteral("type")).toString();
                const QString text = r.readElementText();
                if (!key.isEmpty())
                    item->properties.insert(key, typedValue(type, text));
            }
        } else if (token == QXmlStreamReader::EndElement && item && r.name() == QLatin1String("item") &&
            r.namespaceUri() != kAppcastNamespace) {
            // An item without a version or an archive can never be an update.
            if (!item->version.isEmpty() && item->archiveUrl.isValid() && !item->archiveUrl.isEmpty())
                out.items.push_back(std::move(*item));
            item.reset();
        }
    }
    // An error also ends the loop, so it has to be looked for here; items read before it are not
    // returned.
    if (r.hasError())
        return {{}, QStringLiteral("The feed is malformed: %1").arg(r.errorString())};
    if (!sawChannel)
        return {{}, QStringLiteral("The feed has no channel.")};
    return out;
}

int compareVersions(const QString &a, const QString &b)
{
    static const QRegularExpression sep(QStringLiteral("[.\\-+_ ]"));
    const QStringList pa = a.trimmed().split(sep, Qt::SkipEmptyParts);
    const QStringList pb = b.trimmed().split(sep, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // A part the shorter version lacks counts as 0, so "1.0" equals "1.0.0". Parts split only
        // at separators: "1.0b2" ends in the word "0b2", which ranks below the 0 of "1.0".
        const QString x = pa.value(i, QStringLiteral("0"));
        const QString y = pb.value(i, QStringLiteral("0"));
        bool okx = false;
        bool oky = false;
        const qulonglong nx = x.toULongLong(&okx);
        const qulonglong ny = y.toULongLong(&oky);
        if (okx && oky) {
            if (nx != ny)
                return nx < ny ? -1 : 1;
            continue;
        }
        // A number ranks above a word there ("1.0" > "1.0.beta").
        if (okx != oky)
            return okx ? 1 : -1;
        const int c = QString::compare(x, y, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem> &items, const QString &currentVersion)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        // Strictly newer, so of two equal versions such as "1.2" and "1.2.0" the one earlier in
        // the feed stays.
        if (!best || compareVersions(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace twk::host::updates
