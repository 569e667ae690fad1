/*
 * Runs SQLite statements on one worker thread per opened database and posts the results to the
 * thread of the object that asked. A call checks its table and column names on the calling thread,
 * builds the SQL there and queues a functor for the DatabaseWorker, which holds the connection;
 * runStatement() prepares, binds and executes, and deliver() carries the Result back.
 * AppDatabase::open() comes before all that: it starts the thread, opens the file and brings its
 * schema to the current version. openAppDatabase() puts a cache keyed by absolute path on top, and
 * dropping the last shared_ptr to a database ends its thread.
 */
#include "database/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <atomic>

Q_LOGGING_CATEGORY(lcDatabase, "twk.database")

namespace twk::db {

namespace {

// Connection names are global to the process in QSqlDatabase, and adding a name twice replaces the
// first connection. The counter keeps them apart (twk-db-0, twk-db-1, ...); it is atomic because
// several workers may be opening at the same time.
std::atomic_int gConnectionSerial {0};

// `what` names the failed step, so a prepare that fails without driver text reads "Local database:
// prepare: unknown error". Call it before a rollback or any further use of the connection, which
// may replace the last error.
Error sqlError(const QString &what, const QSqlError &e)
{
    QString detail = e.text().trimmed();
    if (detail.isEmpty())
        detail = QStringLiteral("unknown error");
    return Error::system(QStringLiteral("Local database: ") + what + QStringLiteral(": ") + detail);
}

// SQL can bind values but not names, so table and column names go into the statement text and have
// to pass here first. "user_settings" passes; an empty name, "1st" and "a b" do not.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Lets go of `held` on the application's thread. Whatever a worker drops may
// own the last reference to its database, whose destructor waits for that
// very worker. The payload leaves the functor when it runs: Qt may destroy the
// emptied functor on this worker.
template<class T> void releaseOffWorker(T held)
{
    // Without an application object there is no thread to post to, and `held` is then destroyed
    // right here as the function returns.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [held = std::move(held)]() mutable { T dropped = std::move(held); }, Qt::QueuedConnection);
}

// Delivers a result on the caller's thread, unless the caller is gone. As
// above, the completion and the result leave the functor on that thread.
template<class T> void deliver(QPointer<QObject> context, Completion<T> done, Result<T> result)
{
    // An empty completion means nobody wants the result; the statement itself has already run by
    // now.
    if (!done)
        return;
    // A null context counts as a caller that is gone: the completion is dropped uncalled. Whoever
    // wants an answer must pass a live object.
    if (!context)
        return releaseOffWorker(std::move(done));
    // The queued connection is forced, so `done` never runs inside the call that asked, not even
    // for an error found before any work was posted. Qt discards the posted call if the context is
    // destroyed before it runs.
    QMetaObject::invokeMethod(
        context.data(),
        [done = std::move(done), result = std::move(result)]() mutable {
            const Completion<T> call = std::move(done);
            call(std::move(result));
        },
        Qt::QueuedConnection);
}

// Binds by position: the first entry of `params` fills the first ?, so the order of the list must
// match the SQL. The query comes back still active, which lets callers step through its rows or
// read lastInsertId() and numRowsAffected() from it.
Result<QSqlQuery> runStatement(QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return sqlError(QStringLiteral("prepare"), q.lastError());
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        return sqlError(QStringLiteral("statement"), q.lastError());
    return q;
}

// Copies everything out of the query, because a QSqlQuery is tied to the thread of its connection
// while the plain rows can travel to the caller. Rows are keyed by column name, so when two
// columns of a join share a name the later one wins. No match gives an empty list, not an error.
Result<Rows> runQuery(QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    auto r = runStatement(db, sql, params);
    if (!r.ok())
        return r.error();
    QSqlQuery &q = r.value();
    Rows rows;
    while (q.next()) {
        const QSqlRecord rec = q.record();
        Row row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), rec.value(i));
        rows << row;
    }
    return rows;
}

// Run in this order for a new file; the index has to follow the table it covers. The CHECK on
// user_settings allows a single row, the one with id 1.
const char *const kCreateStatements[] = {
    "CREATE TABLE auth (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, "
    "session_token TEXT NOT NULL, created_at INTEGER)",
    "CREATE TABLE user_settings (id INTEGER PRIMARY KEY CHECK (id = 1), cancel_hold_duration INTEGER NOT NULL, "
    "show_motivational_messages INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE IF NOT EXISTS motivation_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "template_id TEXT NOT NULL, content TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idx_motivation_template_id ON motivation_messages(template_id)",
};

// Stops at the first failing statement and leaves the undoing to migrate(), whose transaction
// surrounds it. The CREATE TABLE of auth has no IF NOT EXISTS, so a file at version 0 that already
// has that table fails here.
std::optional<Error> createSchema(QSqlDatabase &db)
{
    for (const char *sql : kCreateStatements) {
        auto r = runStatement(db, QString::fromLatin1(sql), {});
        if (!r.ok())
            return r.error();
    }
    // Seeds the single settings row with a hold duration of 30 and messages switched on, so that
    // later updates find a row to change.
    auto r = runStatement(db,
        QStringLiteral("INSERT OR IGNORE INTO user_settings (id, cancel_hold_duration, "
                       "show_motivational_messages) VALUES (?, ?, ?)"),
        {1, 30, 1});
    if (!r.ok())
        return r.error();
    return std::nullopt;
}

// Each step is guarded by the version it upgrades from, so a further step would go below as its
// own `if` and an old file would pass through them in order.
std::optional<Error> upgradeSchema(QSqlDatabase &db, int oldVersion, int /*newVersion*/)
{
    if (oldVersion < 2) {
        // SQLite accepts a new NOT NULL column only with a non-null default; rows already stored
        // read as 1.
        auto r = runStatement(db,
            QStringLiteral("ALTER TABLE user_settings ADD COLUMN show_motivational_messages "
                           "INTEGER NOT NULL DEFAULT 1"),
            {});
        if (!r.ok())
            return r.error();
    }
    return std::nullopt;
}

} // namespace

// Built on the caller's thread and then moved, so the constructor only stores the path. A Qt SQL
// connection may be used only on the thread that created it, which is why open(), close() and db()
// all have to run on the worker thread.
class DatabaseWorker : public QObject {
public:
    explicit DatabaseWorker(QString path)
        : path_(std::move(path))
    { }

    // Runs on the worker thread.
    std::optional<Error> open()
    {
        connection_ = QStringLiteral("twk-db-%1").arg(gConnectionSerial.fetch_add(1));
        std::optional<Error> error;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
            db.setDatabaseName(path_);
            // A statement that meets a lock held by another connection waits up to 5000 ms before
            // it fails.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open())
                error = sqlError(QStringLiteral("could not open ") + path_, db.lastError());
            else
                error = migrate(db);
        }
        // Every handle on the connection is gone before it is removed.
        if (error)
            close();
        return error;
    }

    // Does nothing when already closed. That matters after a failed open(), which closes at once,
    // while the destructor of AppDatabase calls this again later.
    void close()
    {
        if (connection_.isEmpty())
            return;
        {
            // The inner scope ends the local handle before removeDatabase(), which needs the
            // connection to be out of use. Passing false keeps the lookup from opening the
            // connection anew.
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
        connection_.clear();
    }

    QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }

private:
    // Reads the version and creates or migrates inside one transaction; a file
    // already at version 2 is only read.
    std::optional<Error> migrate(QSqlDatabase &db)
    {
        // SQLite keeps user_version in the file under the same transaction as the tables, so a
        // failure rolls back both and the next open starts from the old version.
        if (!db.transaction())
            return sqlError(QStringLiteral("could not begin"), db.lastError());
        auto versionRows = runQuery(db, QStringLiteral("PRAGMA user_version"), {});
        if (!versionRows.ok() || versionRows.value().isEmpty()) {
            db.rollback();
            return versionRows.ok() ? Error::system(QStringLiteral("Local database: no schema version"))
                                    : versionRows.error();
        }
        // A fresh file reports 0 and gets the full schema. A file at 1 goes through
        // upgradeSchema() and is then marked 2.
        const int version = versionRows.value().first().first().toInt();
        std::optional<Error> e;
        if (version == 0)
            e = createSchema(db);
        else if (version < AppDatabase::kSchemaVersion)
            e = upgradeSchema(db, version, AppDatabase::kSchemaVersion);
        // A newer file keeps its tables (there is no downgrade) and is marked 2.
        if (!e && version != AppDatabase::kSchemaVersion) {
            auto r = runStatement(db, QStringLiteral("PRAGMA user_version = %1").arg(AppDatabase::kSchemaVersion), {});
            if (!r.ok())
                e = r.error();
        }
        if (e) {
            db.rollback();
            return e;
        }
        if (!db.commit()) {
            // The error text is taken before the rollback can overwrite it.
            const Error ce = sqlError(QStringLiteral("could not commit"), db.lastError());
            db.rollback();
            return ce;
        }
        if (version != AppDatabase::kSchemaVersion)
            qCInfo(lcDatabase) << "schema at version" << AppDatabase::kSchemaVersion << "from" << version;
        return std::nullopt;
    }

    QString path_;
    QString connection_;
};

// Takes over the started thread and the worker that lives in it; the destructor ends and deletes
// both.
AppDatabase::AppDatabase(QString path, QThread *thread, DatabaseWorker *worker)
    : path_(std::move(path))
    , thread_(thread)
    , worker_(worker)
{ }

// Functors queued on the worker hold its bare pointer, so the worker may go only after they have
// run. Off the worker thread, the blocking close queues behind the statements already sent, lets
// them finish and then returns. This blocks the calling thread for as long as they take.
AppDatabase::~AppDatabase()
{
    auto *worker = worker_;
    if (QThread::currentThread() == thread_) {
        // The last reference went on the worker itself (Qt may drop a queued
        // functor on the thread that posted it); a thread cannot wait for
        // itself, so it ends after this call and both go once it has.
        worker->close();
        // The delete is carried out as the thread finishes, if not earlier. The connection to
        // finished() has to be made before quit(), or the signal could be missed.
        worker->deleteLater();
        QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        thread_->quit();
        return;
    }
    // The connection belongs to the worker thread: close it there, then stop.
    QMetaObject::invokeMethod(
        worker, [worker]() { worker->close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    // The thread has stopped, so the worker can be deleted from here although it lived there.
    delete worker_;
    delete thread_;
}

void AppDatabase::open(const QString &path, QObject *context, Completion<std::shared_ptr<AppDatabase>> done)
{
    QPointer<QObject> guard(context);
    const QFileInfo info(path);
    // SQLite creates a missing file but not its directories, so those are made first. A failure
    // here starts no thread.
    if (path.isEmpty() || !QDir().mkpath(info.absolutePath())) {
        deliver<std::shared_ptr<AppDatabase>>(guard, std::move(done),
            Error::system(QStringLiteral("Local database: no usable data directory for ") + path));
        return;
    }
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("twk-database"));
    auto *worker = new DatabaseWorker(path);
    worker->moveToThread(thread);
    thread->start();
    // Owned by the callback until the open succeeds.
    std::shared_ptr<AppDatabase> database(new AppDatabase(path, thread, worker));
    // The functor's own shared_ptr keeps the database alive while the open runs, even when the
    // caller has gone.
    QMetaObject::invokeMethod(worker, [worker, database, guard, done = std::move(done)]() mutable {
        // The database is handed back (or dropped) on the caller's thread, where
        // its destructor may wait for this worker.
        if (auto error = worker->open()) {
            releaseOffWorker(std::move(database));
            return deliver<std::shared_ptr<AppDatabase>>(guard, std::move(done), *error);
        }
        deliver<std::shared_ptr<AppDatabase>>(guard, std::move(done), std::move(database));
    });
}

// The SQL and parameters are copied into the functor, so the caller's own may go at once. The same
// pattern carries the other calls below.
void AppDatabase::execute(const QString &sql, const QVariantList &params, QObject *context, Completion<Done> done)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(worker_, [w = worker_, sql, params, guard, done = std::move(done)]() mutable {
        QSqlDatabase db = w->db();
        auto r = runStatement(db, sql, params);
        deliver<Done>(guard, std::move(done), r.ok() ? Result<Done>(Done {}) : Result<Done>(r.error()));
    });
}

void AppDatabase::rawQuery(const QString &sql, const QVariantList &params, QObject *context, Completion<Rows> done)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(worker_, [w = worker_, sql, params, guard, done = std::move(done)]() mutable {
        QSqlDatabase db = w->db();
        deliver<Rows>(guard, std::move(done), runQuery(db, sql, params));
    });
}

namespace {

// `params` holds one value for each ? in `sql`, in the same order.
struct Statement {
    QString sql;
    QVariantList params;
};

// The INSERT of one row; none when a name is not a plain identifier.
std::optional<Statement> insertStatement(const QString &table, const Row &values, ConflictRule rule)
{
    QStringList columns;
    QStringList marks;
    QVariantList params;
    bool valid = isIdentifier(table) && !values.isEmpty();
    // Columns, marks and values are gathered in one pass and so stay aligned; the map yields its
    // keys sorted. A row with content and template_id becomes "INSERT INTO motivation_messages
    // (content, template_id) VALUES (?, ?)". An empty row is refused.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        valid = valid && isIdentifier(it.key());
        columns << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    if (!valid)
        return std::nullopt;
    return Statement {QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
                          .arg(rule == ConflictRule::Ignore ? QStringLiteral("OR IGNORE ") : QString(), table,
                              columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        params};
}

} // namespace

void AppDatabase::insert(
    const QString &table, const Row &values, ConflictRule rule, QObject *context, Completion<qint64> done)
{
    QPointer<QObject> guard(context);
    const auto statement = insertStatement(table, values, rule);
    if (!statement) {
        deliver<qint64>(guard, std::move(done), Error::program(QStringLiteral("Invalid insert into ") + table));
        return;
    }
    QMetaObject::invokeMethod(worker_,
        [w = worker_, sql = statement->sql, params = statement->params, guard, done = std::move(done)]() mutable {
            QSqlDatabase db = w->db();
            // The id is read in the same functor as the insert, before another statement on this
            // connection can change it.
            auto r = runStatement(db, sql, params);
            deliver<qint64>(guard, std::move(done),
                r.ok() ? Result<qint64>(r.value().lastInsertId().toLongLong()) : Result<qint64>(r.error()));
        });
}

void AppDatabase::insertBatch(
    const QString &table, const Rows &rows, ConflictRule rule, QObject *context, Completion<Done> done)
{
    QPointer<QObject> guard(context);
    // All rows are checked and turned into statements before anything is posted: if the third of
    // three has a bad column name, the first two are not stored either.
    QList<Statement> statements;
    for (const Row &row : rows) {
        auto statement = insertStatement(table, row, rule);
        if (!statement) {
            deliver<Done>(guard, std::move(done), Error::program(QStringLiteral("Invalid insert into ") + table));
            return;
        }
        statements << *statement;
    }
    // One functor runs the whole batch, so no other statement of this database can slip in between
    // begin and commit. Under ConflictRule::Ignore a conflicting row is skipped without an error
    // and the loop goes on. An empty batch commits nothing and succeeds.
    QMetaObject::invokeMethod(worker_, [w = worker_, statements, guard, done = std::move(done)]() mutable {
        QSqlDatabase db = w->db();
        if (!db.transaction()) {
            deliver<Done>(guard, std::move(done), sqlError(QStringLiteral("could not begin"), db.lastError()));
            return;
        }
        for (const Statement &statement : statements) {
            auto r = runStatement(db, statement.sql, statement.params);
            if (!r.ok()) {
                db.rollback();
                deliver<Done>(guard, std::move(done), r.error());
                return;
            }
        }
        if (!db.commit()) {
            const Error error = sqlError(QStringLiteral("could not commit"), db.lastError());
            db.rollback();
            deliver<Done>(guard, std::move(done), error);
            return;
        }
        deliver<Done>(guard, std::move(done), Done {});
    });
}

void AppDatabase::query(const QString &table, std::optional<int> limit, QObject *context, Completion<Rows> done)
{
    if (!isIdentifier(table)) {
        deliver<Rows>(
            QPointer<QObject>(context), std::move(done), Error::program(QStringLiteral("Invalid table ") + table));
        return;
    }
    QString sql = QStringLiteral("SELECT * FROM ") + table;
    QVariantList params;
    // No limit returns the whole table, while a limit of 0 returns no rows.
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        params << *limit;
    }
    rawQuery(sql, params, context, std::move(done));
}

void AppDatabase::update(const QString &table, const Row &values, const QString &where, const QVariantList &whereArgs,
    QObject *context, Completion<int> done)
{
    QPointer<QObject> guard(context);
    QStringList sets;
    QVariantList params;
    bool valid = isIdentifier(table) && !values.isEmpty();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        valid = valid && isIdentifier(it.key());
        sets << it.key() + QStringLiteral(" = ?");
        params << it.value();
    }
    if (!valid) {
        deliver<int>(guard, std::move(done), Error::program(QStringLiteral("Invalid update of ") + table));
        return;
    }
    // The SET values are bound first and `whereArgs` after them, as the placeholders stand in the
    // text. Setting cancel_hold_duration to 45 where "id = ?" with 1 gives "UPDATE user_settings
    // SET cancel_hold_duration = ? WHERE id = ?" and the values 45, 1. `where` is appended after
    // arg() has run, so a % in it stays as written.
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", ")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    params += whereArgs;
    QMetaObject::invokeMethod(worker_, [w = worker_, sql, params, guard, done = std::move(done)]() mutable {
        QSqlDatabase db = w->db();
        auto r = runStatement(db, sql, params);
        deliver<int>(
            guard, std::move(done), r.ok() ? Result<int>(r.value().numRowsAffected()) : Result<int>(r.error()));
    });
}

void AppDatabase::deleteRows(
    const QString &table, const QString &where, const QVariantList &whereArgs, QObject *context, Completion<int> done)
{
    QPointer<QObject> guard(context);
    if (!isIdentifier(table)) {
        deliver<int>(guard, std::move(done), Error::program(QStringLiteral("Invalid table ") + table));
        return;
    }
    // `whereArgs` needs exactly one value for each ? in `where`, and none when `where` is empty.
    QString sql = QStringLiteral("DELETE FROM ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    QMetaObject::invokeMethod(worker_, [w = worker_, sql, whereArgs, guard, done = std::move(done)]() mutable {
        QSqlDatabase db = w->db();
        auto r = runStatement(db, sql, whereArgs);
        deliver<int>(
            guard, std::move(done), r.ok() ? Result<int>(r.value().numRowsAffected()) : Result<int>(r.error()));
    });
}

namespace {

// A key is in `waiting` only while its file is being opened, and in `open` only after that
// succeeded. No lock guards the maps, so the two functions below must be called on the thread the
// anchor lives in.
struct Registry {
    QHash<QString, std::shared_ptr<AppDatabase>> open;
    QHash<QString, QList<std::pair<QPointer<QObject>, Completion<std::shared_ptr<AppDatabase>>>>> waiting;
    QObject anchor; // receives open results on the UI thread
};

// Made on first use and never deleted, so it is still there when the application's clean-up runs.
// The routine calls registry() again, by which time the static has long been set.
Registry *registry()
{
    static Registry *r = [] {
        auto *reg = new Registry;
        // Workers must stop while Qt still runs: drop the cache with the application.
        qAddPostRoutine([] { registry()->open.clear(); });
        return reg;
    }();
    return r;
}

} // namespace

void openAppDatabase(const QString &path, QObject *context, Completion<std::shared_ptr<AppDatabase>> done)
{
    Registry *reg = registry();
    // Relative and absolute spellings of one path share an entry.
    const QString key = QFileInfo(path).absoluteFilePath();
    if (auto db = reg->open.value(key)) {
        deliver<std::shared_ptr<AppDatabase>>(QPointer<QObject>(context), std::move(done), db);
        return;
    }
    // With three calls before the file is open, the first makes the list one long and starts the
    // open; the second and third only join it. All three then receive the same database.
    auto &waiters = reg->waiting[key];
    waiters.append({QPointer<QObject>(context), std::move(done)});
    if (waiters.size() > 1)
        return; // an open of the same file is under way
    // The anchor stands in as the context, so the open still completes for the others when the
    // first caller goes away.
    AppDatabase::open(key, &reg->anchor, [reg, key](Result<std::shared_ptr<AppDatabase>> r) {
        if (r.ok())
            reg->open.insert(key, r.value());
        // Taking the list also removes the key, so after a failure the next call finds no waiters
        // and starts a new open.
        const auto list = reg->waiting.take(key);
        for (const auto &[ctx, cb] : list)
            deliver<std::shared_ptr<AppDatabase>>(ctx, cb, r);
    });
}

// A database still held elsewhere keeps running, and opening its path again then makes a second
// connection to the same file. Where the cache held the last reference, this blocks until that
// worker has finished its queue.
void closeAppDatabases()
{
    registry()->open.clear();
}

} // namespace twk::db
