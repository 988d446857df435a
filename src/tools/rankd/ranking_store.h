#pragma once
// The web ranking's storage: one table of entries, each a decoded password with the name the
// player gave it. Two backends keep the same schema: an embedded SQLite file and a PostgreSQL
// server. Every operation may run on any server thread; values only ever travel as query
// parameters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zev::rankd {

struct RankingEntry {
  int64_t id = 0;        // set by the store
  std::string password;  // the canonical password text, "XXXX-XXXX-XXXX-XXXX"
  std::string name;      // UTF-8, as checked by the entry form
  uint32_t score = 0;    // score units; the game shows one more trailing 0
  int16_t level = 0;     // negative for a hidden-mode game
  bool hidden = false;
  uint8_t character = 0;  // glyph code, 202 to 216
  int64_t enteredAt = 0;  // seconds since 1970, UTC
};

enum class ModeFilter { ALL, NORMAL, HIDDEN };

struct RankingFilter {
  int character = 0;  // a glyph code, or 0 for every character
  ModeFilter mode = ModeFilter::ALL;
};

struct RankingPage {
  int64_t total = 0;  // rows matching the filter
  std::vector<RankingEntry> rows;
};

class RankingStore {
 public:
  virtual ~RankingStore() = default;

  // 0 with added = true and entry.id set; 0 with added = false and `existing` filled when the
  // password is already stored; -1 when the database fails.
  virtual int32_t addEntry(RankingEntry& entry, bool& added, RankingEntry& existing) = 0;

  // 0 and found; -1 when the database fails.
  virtual int32_t findEntry(std::string_view password, bool& found, RankingEntry& out) = 0;

  // Rows best first (higher score, then the earlier entry), `limit` from `offset` on.
  virtual int32_t listEntries(const RankingFilter& filter, int64_t offset, int limit,
                              RankingPage& out) = 0;

  // The entry's place (from 1) in the unfiltered ranking.
  virtual int32_t placeOf(const RankingEntry& entry, int64_t& place) = 0;

  // What the start-up log says about the database; never a password.
  virtual std::string description() const = 0;
};

constexpr size_t DEFAULT_DATABASE_CONNECTIONS = 16;

// Opens and migrates the database named by `url`: "sqlite:PATH", "postgresql://..." or
// "postgres://..." (libpq's connection URI), with at most `connections` open at once. 0, or
// -1 with a message in `error`.
int32_t openRankingStore(const std::string& url, std::unique_ptr<RankingStore>& out, std::string& error,
                         size_t connections = DEFAULT_DATABASE_CONNECTIONS);

int32_t openSqliteStore(const std::string& path, size_t connections, std::unique_ptr<RankingStore>& out,
                        std::string& error);
int32_t openPostgresStore(const std::string& url, size_t connections, std::unique_ptr<RankingStore>& out,
                          std::string& error);

// The database a server uses when none is given: ranking.sqlite in the per-user data folder.
int32_t defaultDatabaseUrl(std::string& url);

}  // namespace zev::rankd
