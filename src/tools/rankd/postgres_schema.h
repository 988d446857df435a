#pragma once
// The PostgreSQL database's schema and its steps from one version to the next.

#include <libpq-fe.h>

#include <cstdint>
#include <string>

#include "tools/rankd/form_token.h"

namespace zev::rankd::postgres_schema {

// Brings the schema to the newest version in one transaction, under a lock that servers
// starting together share, and reads the key of the passwords' hashes into `passwordKey`.
int32_t migrate(PGconn* conn, FormKey& passwordKey, std::string& error);

}  // namespace zev::rankd::postgres_schema
