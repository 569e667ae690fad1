#pragma once

#include "async/task.h"
#include "database/app_database.h"

#include <QObject>

#include <functional>
#include <memory>

namespace twk::db {

// How a service reaches the process's database (ProviderContainer::databaseOpener()).
using DatabaseOpener = std::function<void(QObject *context, Completion<std::shared_ptr<AppDatabase>>)>;

// A service's database: opened on first use and kept. A failed open is not
// kept, so the next use tries again.
class DatabaseHandle {
public:
    explicit DatabaseHandle(DatabaseOpener open)
        : open_(std::move(open))
    { }

    // The database, on `context`'s thread.
    Task<std::shared_ptr<AppDatabase>> get(QObject *context);

private:
    DatabaseOpener open_;
    std::shared_ptr<AppDatabase> database_;
};

} // namespace twk::db
