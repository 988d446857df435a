#pragma once
// The SQLite database as a file: its rights, its check at start, its schema's steps and copies
// of it made while a server uses it.

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "tools/rankd/form_token.h"

namespace zev::rankd::sqlite_file {

// Creates the database file 0600 when it is missing, and takes the group's and others' rights
// from it and its -wal and -shm when they have any. 0, or -1 with a message in `error`.
int32_t prepare(const std::string& path, std::string& error);

// PRAGMA quick_check. A damaged file is refused with what was found and the way out.
int32_t check(sqlite3* db, const std::string& path, std::string& error);

// Brings the schema to the newest version in one transaction and reads the key of the
// passwords' hashes into `passwordKey` (made by the step that hashes the passwords).
int32_t migrate(sqlite3* db, FormKey& passwordKey, std::string& error);

// Copies the database at `path` into the new file `to` through SQLite's online backup, while
// servers go on using it. `to` must not exist; it is 0600 and stands alone (no -wal).
int32_t backup(const std::string& path, const std::string& to, std::string& error);

}  // namespace zev::rankd::sqlite_file
