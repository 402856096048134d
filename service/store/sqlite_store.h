#pragma once
// SQLite implementation of the store: one connection guarded by a mutex, prepared statements
// cached by their SQL text, WAL journal, foreign keys on, schema versions applied in order.

#include <memory>
#include <string>

#include "store/store.h"

namespace quorix::store {

/// Opens (creating when needed) the database file and brings its schema up to date.
/// Throws std::runtime_error with the failing SQL on error.
std::unique_ptr<Store> open_sqlite(const std::string& path);

/// The schema version the code expects (number of migrations).
int sqlite_schema_version();

}  // namespace quorix::store
