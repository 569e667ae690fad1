#include "database/database_handle.h"

#include <QCoreApplication>

namespace twk::db {

Task<std::shared_ptr<AppDatabase>> DatabaseHandle::get(QObject *context)
{
    using Database = std::shared_ptr<AppDatabase>;
    if (database_)
        return Task<Database>::ready(database_);
    if (!open_)
        return Task<Database>::failed(
            Error::program(QCoreApplication::translate("twk::db::DatabaseHandle", "No local database")));
    Promise<Database> opened;
    open_(context, opened.completion());
    // `context` owns this handle, so the handle is still there when this runs.
    return opened.task().andThen(context, [this](Database database) {
        database_ = database;
        return database;
    });
}

} // namespace twk::db
