#include "database/app_database.h"

#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace twk;
using namespace twk::db;

namespace {

std::shared_ptr<AppDatabase> openOrFail(const QString &path, std::optional<Error> *error = nullptr)
{
    QObject context;
    std::optional<Result<std::shared_ptr<AppDatabase>>> result;
    AppDatabase::open(path, &context, [&](auto r) { result = r; });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    if (!result)
        return nullptr;
    if (!result->ok()) {
        if (error)
            *error = result->error();
        return nullptr;
    }
    return result->value();
}

Rows rowsOf(AppDatabase &db, const QString &sql)
{
    QObject context;
    std::optional<Result<Rows>> result;
    db.rawQuery(sql, {}, &context, [&](auto r) { result = r; });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result && result->ok());
    return result && result->ok() ? result->value() : Rows {};
}

// Writes a file with plain SQL, as an older release would have left it.
void prepareFile(const QString &path, const QStringList &statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "prepare");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase("prepare");
}

} // namespace

TEST(AppDatabase, NewFileGetsSchemaVersionTwoAndTheSettingsRow)
{
    QTemporaryDir dir;
    auto db = openOrFail(dir.filePath("nested/tarnwick.db"));
    ASSERT_TRUE(db);
    EXPECT_EQ(rowsOf(*db, "PRAGMA user_version").first().first().toInt(), 2);
    const Rows settings = rowsOf(*db, "SELECT id, cancel_hold_duration, show_motivational_messages FROM user_settings");
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0]["id"].toInt(), 1);
    EXPECT_EQ(settings[0]["cancel_hold_duration"].toInt(), 30);
    EXPECT_EQ(settings[0]["show_motivational_messages"].toInt(), 1);
    EXPECT_EQ(rowsOf(*db, "SELECT name FROM sqlite_master WHERE name = 'idx_motivation_template_id'").size(), 1);

    QObject context;
    std::optional<Result<qint64>> second;
    db->insert("user_settings", {{"id", 2}, {"cancel_hold_duration", 5}}, ConflictRule::Abort, &context,
        [&](auto r) { second = r; });
    ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(second->ok()); // CHECK (id = 1)
}

TEST(AppDatabase, VersionOneGainsTheMotivationColumnAndKeepsItsRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarnwick.db");
    prepareFile(path,
        {"CREATE TABLE auth (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL, "
         "session_token TEXT NOT NULL, created_at INTEGER)",
            "CREATE TABLE user_settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
            "cancel_hold_duration INTEGER NOT NULL)",
            "INSERT INTO user_settings VALUES (1, 45)", "PRAGMA user_version = 1"});
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    const Rows settings = rowsOf(*db, "SELECT * FROM user_settings");
    ASSERT_EQ(settings.size(), 1);
    EXPECT_EQ(settings[0]["cancel_hold_duration"].toInt(), 45);
    EXPECT_EQ(settings[0]["show_motivational_messages"].toInt(), 1);
    EXPECT_EQ(rowsOf(*db, "PRAGMA user_version").first().first().toInt(), 2);
    // The upgrade adds the column only.
    EXPECT_TRUE(rowsOf(*db, "SELECT name FROM sqlite_master WHERE name = 'motivation_messages'").isEmpty());
}

TEST(AppDatabase, NewerFileKeepsItsTablesAndIsMarkedTwo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarnwick.db");
    prepareFile(path, {"CREATE TABLE future (x INTEGER)", "PRAGMA user_version = 3"});
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(rowsOf(*db, "PRAGMA user_version").first().first().toInt(), 2);
    EXPECT_EQ(rowsOf(*db, "SELECT name FROM sqlite_master WHERE type = 'table'").size(), 1);
}

TEST(AppDatabase, CorruptFileIsAnErrorAndStaysUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarnwick.db");
    const QByteArray garbage = QByteArray("this is not a database at all ").repeated(200);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    std::optional<Error> error;
    EXPECT_FALSE(openOrFail(path, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.startsWith("Local database:")) << error->message.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST(AppDatabase, UnusableDirectoryIsAnError)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::optional<Error> error;
    EXPECT_FALSE(openOrFail(dir.filePath("blocker/tarnwick.db"), &error));
    EXPECT_TRUE(error.has_value());
}

namespace {

// Read-only for everybody, root included: the immutable flag where the file
// system has it, plain modes otherwise.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

struct ReadOnlyFile {
    QString path;
    bool immutable = false;
    bool ok = false;
    explicit ReadOnlyFile(const QString &p)
        : path(p)
    {
        if (::geteuid() == 0)
            ok = immutable = setImmutable(path, true);
        else
            ok = QFile::setPermissions(path, QFile::ReadOwner);
    }
    ~ReadOnlyFile()
    {
        if (immutable)
            setImmutable(path, false);
        else
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
};

} // namespace

TEST(AppDatabase, ReadOnlyFileReadsButRefusesWritesAndLosesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarnwick.db");
    {
        auto db = openOrFail(path);
        ASSERT_TRUE(db);
        QObject context;
        std::optional<Result<qint64>> insert;
        db->insert("auth", {{"email", "a@b"}, {"session_token", "t"}}, ConflictRule::Abort, &context,
            [&](auto r) { insert = r; });
        ASSERT_TRUE(test::waitUntil([&] { return insert.has_value(); }));
        ASSERT_TRUE(insert->ok());
    }
    ReadOnlyFile readOnly(path);
    if (!readOnly.ok)
        GTEST_SKIP() << "cannot make a file read-only here";
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    QObject context;
    std::optional<Result<int>> removed;
    db->deleteRows("auth", {}, {}, &context, [&](auto r) { removed = r; });
    ASSERT_TRUE(test::waitUntil([&] { return removed.has_value(); }));
    EXPECT_FALSE(removed->ok());
    EXPECT_TRUE(removed->error().message.contains("readonly", Qt::CaseInsensitive))
        << removed->error().message.toStdString();
    EXPECT_EQ(rowsOf(*db, "SELECT email FROM auth").size(), 1);
}

TEST(AppDatabase, ReadOnlyEmptyFileCannotBeCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tarnwick.db");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ReadOnlyFile readOnly(path);
    if (!readOnly.ok)
        GTEST_SKIP() << "cannot make a file read-only here";
    std::optional<Error> error;
    EXPECT_FALSE(openOrFail(path, &error));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message.startsWith("Local database:"));
}

TEST(AppDatabase, ProcessDatabaseIsSharedAndFailuresAreRetried)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.db");
    QObject context;
    std::shared_ptr<AppDatabase> a, b, c;
    openAppDatabase(path, &context, [&](auto r) { a = r.value(); });
    openAppDatabase(path, &context, [&](auto r) { b = r.value(); });
    ASSERT_TRUE(test::waitUntil([&] { return a && b; }));
    EXPECT_EQ(a, b);
    openAppDatabase(path, &context, [&](auto r) { c = r.value(); });
    ASSERT_TRUE(test::waitUntil([&] { return c != nullptr; }));
    EXPECT_EQ(a, c);

    const QString broken = dir.filePath("broken.db");
    {
        QFile f(broken);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
    }
    std::optional<bool> firstOk;
    openAppDatabase(broken, &context, [&](auto r) { firstOk = r.ok(); });
    ASSERT_TRUE(test::waitUntil([&] { return firstOk.has_value(); }));
    EXPECT_FALSE(*firstOk);
    QFile::remove(broken);
    std::optional<bool> secondOk;
    openAppDatabase(broken, &context, [&](auto r) { secondOk = r.ok(); });
    ASSERT_TRUE(test::waitUntil([&] { return secondOk.has_value(); }));
    EXPECT_TRUE(*secondOk);
    a.reset();
    b.reset();
    c.reset();
    closeAppDatabases();
}

// A batch is all or nothing: one bad row leaves the table as it was.
TEST(AppDatabase, BatchInsertStoresEveryRowOrNone)
{
    QTemporaryDir dir;
    auto db = openOrFail(dir.filePath("tarnwick.db"));
    ASSERT_TRUE(db);
    const auto insert = [&](const Rows &rows, ConflictRule rule) {
        QObject context;
        std::optional<Result<Done>> result;
        db->insertBatch("motivation_messages", rows, rule, &context, [&](auto r) { result = r; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result && result->ok();
    };
    const Row first {{"template_id", "t"}, {"content", "one"}};
    const Row second {{"template_id", "t"}, {"content", "two"}};
    const Row stored {{"id", 1}, {"template_id", "t"}, {"content", "again"}};
    const Row missingContent {{"template_id", "t"}};

    EXPECT_TRUE(insert({first, second}, ConflictRule::Abort));
    EXPECT_FALSE(insert({first, missingContent}, ConflictRule::Abort));
    EXPECT_FALSE(insert({first, stored}, ConflictRule::Abort));
    EXPECT_FALSE(insert({first, {{"content; DROP TABLE auth", "x"}}}, ConflictRule::Abort));
    // Ignored conflicts skip their row and keep the rest.
    EXPECT_TRUE(insert({stored, first}, ConflictRule::Ignore));
    const Rows rows = rowsOf(*db, "SELECT content FROM motivation_messages ORDER BY id");
    QStringList contents;
    for (const Row &row : rows)
        contents << row["content"].toString();
    EXPECT_EQ(contents, (QStringList {"one", "two", "one"}));
}

// A caller that went away before its answer leaves the completion to be
// dropped; when that completion holds the last reference, the database must
// close on the caller's thread, not on the worker it would wait for.
TEST(AppDatabase, TheLastReferenceDroppedWithAnUnheardCompletionClosesTheDatabase)
{
    // Notes the thread that lets go of the database.
    struct LastHolder {
        std::shared_ptr<AppDatabase> db;
        std::shared_ptr<std::atomic<QThread *>> releasedOn;
        ~LastHolder()
        {
            if (db)
                *releasedOn = QThread::currentThread();
        }
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("tarnwick.db");
    auto db = openOrFail(path);
    ASSERT_TRUE(db);
    test::LogCapture log("default");
    const std::weak_ptr<AppDatabase> watched = db;
    auto releasedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    {
        // Another connection's lock holds the statement on the worker until
        // the caller is surely gone.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locker");
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
        auto context = std::make_unique<QObject>();
        db->execute("INSERT INTO motivation_messages (template_id, content) VALUES ('t', 'x')", {}, context.get(),
            [holder = std::make_shared<LastHolder>(std::move(db), releasedOn)](Result<Done>) {});
        context.reset();
        ASSERT_TRUE(lock.exec("COMMIT"));
        other.close();
    }
    QSqlDatabase::removeDatabase("locker");
    ASSERT_TRUE(test::waitUntil([&] { return releasedOn->load() != nullptr; }));
    EXPECT_EQ(releasedOn->load(), QThread::currentThread());
    EXPECT_TRUE(test::waitUntil([&] { return watched.expired(); }));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}
