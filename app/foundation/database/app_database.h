#pragma once

#include "async/result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QThread;

namespace twk::db {

using Row = QVariantMap;
using Rows = QList<Row>;

enum class ConflictRule { Abort, Ignore };

class DatabaseWorker;

// The local SQLite database of App. A worker thread owns the connection; every
// statement runs there and its result returns to the caller's thread, so the
// UI thread never blocks on SQLite. Statements of one caller run in the order
// it sends them. Values are always bound, never spliced into SQL.
class AppDatabase {
public:
    static constexpr int kSchemaVersion = 2;

    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // Opens (creating or migrating) the file at `path` on a new worker. The
    // result reaches `done` on `context`'s thread.
    static void open(const QString &path, QObject *context, Completion<std::shared_ptr<AppDatabase>> done);

    const QString &path() const { return path_; }

    void execute(const QString &sql, const QVariantList &params, QObject *context, Completion<Done> done);
    void rawQuery(const QString &sql, const QVariantList &params, QObject *context, Completion<Rows> done);
    // The new row's id.
    void insert(const QString &table, const Row &values, ConflictRule rule, QObject *context, Completion<qint64> done);
    // Every row in one transaction: all are stored, or (on an error) none.
    void insertBatch(
        const QString &table, const Rows &rows, ConflictRule rule, QObject *context, Completion<Done> done);
    void query(const QString &table, std::optional<int> limit, QObject *context, Completion<Rows> done);
    // `where` is SQL with ? placeholders; empty means every row. Results are row counts.
    void update(const QString &table, const Row &values, const QString &where, const QVariantList &whereArgs,
        QObject *context, Completion<int> done);
    void deleteRows(const QString &table, const QString &where, const QVariantList &whereArgs, QObject *context,
        Completion<int> done);

private:
    AppDatabase(QString path, QThread *thread, DatabaseWorker *worker);

    QString path_;
    QThread *thread_;
    DatabaseWorker *worker_;
};

// The process's database: the first successful open is cached and every later
// call gets it at once; overlapping first calls share one open (single
// instance); a failed open is not cached and is tried again next time.
void openAppDatabase(const QString &path, QObject *context, Completion<std::shared_ptr<AppDatabase>> done);
// Drops the cached databases (their workers stop once nobody holds them).
void closeAppDatabases();

} // namespace twk::db
