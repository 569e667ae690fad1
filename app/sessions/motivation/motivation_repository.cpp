#include "motivation/motivation_repository.h"

#include "motivation/motivation_message_provider.h"
#include "root/provider_container.h"

#include "twk/common/log_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcMotivation, "twk.motivation")

namespace twk::sessions {

namespace {

const QString kTable = QStringLiteral("motivation_messages");

// A template identifier comes from outside: one log line, whatever it holds.
QString forLog(const QString &value)
{
    return QString::fromStdString(twk::common::escapeForLog(value.toStdString()));
}

// The messages of a reply: the texts under "content" of its objects, in order.
Result<QList<MotivationMessage>> messagesOf(const net::HttpResponse &response, const QString &templateId)
{
    if (response.status < 200 || response.status > 299)
        return Error::program(MotivationRepository::tr("Motivation fetch failed with status %1").arg(response.status));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(response.body);
    if (utf8.hasError())
        return Error::program(MotivationRepository::tr("Motivation response is not valid UTF-8"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error::program(
            MotivationRepository::tr("Motivation response is not valid JSON: %1").arg(parseError.errorString()));
    if (!document.isArray())
        return Error::program(MotivationRepository::tr("Expected a list"));
    QList<MotivationMessage> messages;
    const QJsonArray items = document.array();
    for (const QJsonValue &item : items) {
        const QJsonValue content = item.toObject().value(QStringLiteral("content"));
        if (item.isObject() && content.isString())
            messages << MotivationMessage {std::nullopt, templateId, content.toString()};
    }
    if (messages.isEmpty())
        return noMotivationMessages();
    return messages;
}

} // namespace

MotivationRefillState &MotivationRefillState::program()
{
    static MotivationRefillState state;
    return state;
}

Error noMotivationMessages()
{
    return Error::program(MotivationRepository::tr("Motivation response contained no messages"));
}

Task<qint64> countForTemplate(db::AppDatabase &database, const QString &templateId, QObject *context)
{
    Promise<db::Rows> rows;
    database.rawQuery(QStringLiteral("SELECT COUNT(*) FROM motivation_messages WHERE template_id = ?"), {templateId},
        context, rows.completion());
    return rows.task().andThen(context, [](const db::Rows &found) -> qint64 {
        if (found.isEmpty() || found.first().isEmpty())
            return 0;
        return found.first().first().toLongLong();
    });
}

MotivationRepository::MotivationRepository(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
    , database_(container.databaseOpener())
    , http_(container.network())
    , refills_(&MotivationRefillState::program())
{ }

MotivationRepository::~MotivationRepository()
{
    // A refill of ours would never end after us and would hold every later one back.
    if (refills_->inFlightOwner == this)
        endInFlightRefill(refills_->inFlightRefill, Done {});
}

Task<qint64> MotivationRepository::count(const QString &templateId)
{
    return database_.get(this).andThen(this,
        [this, templateId](std::shared_ptr<db::AppDatabase> db) { return countForTemplate(*db, templateId, this); });
}

Task<std::optional<MotivationMessage>> MotivationRepository::nextMotivationMessage(const QString &templateId)
{
    return database_.get(this).andThen(this, [this, templateId](std::shared_ptr<db::AppDatabase> db) {
        return countForTemplate(*db, templateId, this).andThen(this, [this, db, templateId](qint64 cached) {
            if (cached < kLowCount)
                refillMotivation(templateId);
            return takeFirst(db, templateId);
        });
    });
}

Task<std::optional<MotivationMessage>> MotivationRepository::takeFirst(
    const std::shared_ptr<db::AppDatabase> &db, const QString &templateId)
{
    using Taken = std::optional<MotivationMessage>;
    Promise<db::Rows> rows;
    db->rawQuery(QStringLiteral("SELECT * FROM motivation_messages WHERE template_id = ? LIMIT 1"), {templateId}, this,
        rows.completion());
    return rows.task().andThen(this, [this, db, templateId](const db::Rows &found) -> Task<Taken> {
        if (found.isEmpty())
            return Task<Taken>::ready(Taken());
        const MotivationMessage message = MotivationMessage::fromRow(found.first());
        Promise<int> deleted;
        db->deleteRows(kTable, QStringLiteral("id = ?"), {message.id.value_or(-1)}, this, deleted.completion());
        return deleted.task().andThen(this, [this, db, templateId, message](int removed) -> Task<Taken> {
            // Another reader took it between our two statements: it is theirs to show.
            if (removed == 0)
                return takeFirst(db, templateId);
            return Task<Taken>::ready(Taken(message));
        });
    });
}

Task<Done> MotivationRepository::refillIfLow(const QString &templateId)
{
    return count(templateId).andThen(this, [this, templateId](qint64 cached) {
        return cached < kLowCount ? refillMotivation(templateId) : Task<Done>::ready(Done {});
    });
}

Task<Done> MotivationRepository::refillMotivation(const QString &templateId)
{
    if (refills_->inFlightRefill)
        return refills_->inFlightRefill->join();
    auto refill = std::make_shared<SharedOutcome<Done>>();
    refills_->inFlightRefill = refill;
    refills_->inFlightOwner = this;
    refillWithThrottle(templateId).then(this, [this, refill](Result<Done> r) { endInFlightRefill(refill, r); });
    return refill->join();
}

void MotivationRepository::endInFlightRefill(std::shared_ptr<SharedOutcome<Done>> refill, Result<Done> result)
{
    if (!refill)
        return;
    if (refills_->inFlightRefill == refill) {
        refills_->inFlightRefill.reset();
        refills_->inFlightOwner = nullptr;
    }
    refill->resolve(std::move(result));
}

Task<Done> MotivationRepository::refillWithThrottle(const QString &templateId)
{
    return count(templateId).andThen(this, [this, templateId](qint64 cached) {
        if (cached >= kLowCount)
            return Task<Done>::ready(Done {});
        const QDateTime now = refills_->now();
        const auto last = refills_->lastRefillAt.constFind(templateId);
        // A clock set back makes the difference negative: too soon as well.
        if (last != refills_->lastRefillAt.cend() &&
            last->msecsTo(now) < std::chrono::milliseconds(kRefillThrottle).count())
            return Task<Done>::ready(Done {});
        refills_->lastRefillAt.insert(templateId, now);
        return fetchWithRetries(templateId);
    });
}

Task<Done> MotivationRepository::fetchWithRetries(const QString &templateId)
{
    const std::optional<QString> token = container_.auth()->state().token;
    if (!token || token->isEmpty()) {
        qCWarning(lcMotivation).noquote() << "❌ Cannot fetch motivation – no auth token";
        return Task<Done>::ready(Done {});
    }
    async::RetryOptions options;
    options.maxDelay = kRetryMaxDelay;
    options.maxAttempts = kRetryAttempts;
    options.onRetry = [](int attempt, const Error &error) {
        qCWarning(lcMotivation).noquote()
            << QStringLiteral("⚠️ Motivation fetch failed (try %1), retrying: ").arg(attempt) + error.textForm();
    };
    options.timer = retryTimer_;
    Promise<int> fetched;
    QPointer<MotivationRepository> self(this);
    async::retryWithBackoff<int>(
        [self, templateId, token = *token](Completion<int> done) {
            // Gone meanwhile: its refill was ended when it went.
            if (self)
                self->fetchAndStoreMotivation(templateId, token).then(self, [done](Result<int> r) { done(r); });
        },
        fetched.completion(), std::move(options));
    return fetched.task().then(this, [templateId](Result<int> r) {
        if (r.ok())
            return;
        if (r.error() == noMotivationMessages())
            qCInfo(lcMotivation).noquote()
                << "ℹ️ Motivation refill for " + forLog(templateId) + " returned no messages after retries";
        else
            qCWarning(lcMotivation).noquote() << "❌ Motivation fetch failed after retries: " + r.error().textForm();
    });
}

Task<int> MotivationRepository::fetchAndStoreMotivation(const QString &templateId, const QString &token)
{
    // The identifier is one path segment, whatever characters it holds.
    const QUrl url(container_.config().apiBaseUrl.toString(QUrl::StripTrailingSlash) +
        QStringLiteral("/focus-session-templates/motivation/") +
        QString::fromLatin1(QUrl::toPercentEncoding(templateId)));
    auto sent = http_.send("GET", url, {{"Accept", "application/json"}, {"twktoken", token.toUtf8()}}, {}, this);
    auto parsed = sent.andThen(
        this, [templateId](const net::HttpResponse &response) { return messagesOf(response, templateId); });
    return parsed.andThen(this, [this, templateId](const QList<MotivationMessage> &messages) {
        db::Rows rows;
        for (const MotivationMessage &message : messages)
            rows << message.toRow();
        auto stored = database_.get(this).andThen(this, [this, rows](std::shared_ptr<db::AppDatabase> db) {
            Promise<Done> inserted;
            db->insertBatch(kTable, rows, db::ConflictRule::Ignore, this, inserted.completion());
            return inserted.task();
        });
        return stored.andThen(this, [this, templateId, count = int(messages.size())](Done) {
            if (auto *provider = container_.peek<MotivationMessageProvider>())
                provider->invalidate(templateId);
            qCInfo(lcMotivation).noquote()
                << QStringLiteral("✅ Motivation refill for %1: %2 entries").arg(forLog(templateId)).arg(count);
            return count;
        });
    });
}

} // namespace twk::sessions
