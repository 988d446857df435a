#pragma once
// The web ranking's storage: a table of entries, each a decoded password with the name the
// player gave it, proven by a replay or (for records made before replays existed) by the
// password alone; and the queue of proofs, each a replay waiting for a worker, being verified
// under a lease, or answered. Two backends keep the same schema: an embedded SQLite file and a
// PostgreSQL server that several servers share. Every operation may run on any server thread;
// values only ever travel as query parameters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rankd/form_token.h"

namespace zev::rankd {

struct RankingEntry {
  int64_t id = 0;        // set by the store
  // The canonical password text, "XXXX-XXXX-XXXX-XXXX": what an entry or a proof is stored by,
  // and what a proof read back carries again. The stores keep only its keyed hash; the text is
  // no more than the record and the start digit, from which it is made again.
  std::string password;
  int startDigit = 0;  // the password's (decodePassword), stored beside the record
  std::string name;      // UTF-8, as checked by the entry form
  uint32_t score = 0;    // score units; the game shows one more trailing 0
  int16_t level = 0;     // negative for a hidden-mode game
  bool hidden = false;
  uint8_t character = 0;  // glyph code, 202 to 216
  int64_t enteredAt = 0;  // seconds since 1970, UTC
  bool proven = false;    // by a replay that plays to this record
};

enum class ModeFilter { ALL, NORMAL, HIDDEN };
// The proven entries, the ones a password alone put in, or both.
enum class EntryList { PROVEN, PASSWORD, ALL };

struct RankingFilter {
  int character = 0;  // a glyph code, or 0 for every character
  ModeFilter mode = ModeFilter::ALL;
  EntryList list = EntryList::ALL;
};

enum class ProofState { QUEUED, VERIFYING, PROVEN, REFUSED };

// A replay sent with a password, from its submission to its answer.
struct Proof {
  int64_t id = 0;
  std::string key;    // the random name of its page
  ProofState state = ProofState::QUEUED;
  RankingEntry entry;  // the password's record and the player's name; PROVEN: the entry's id
  std::string replaySha256;  // hex
  int64_t submittedAt = 0;   // seconds since 1970
  int64_t finishedAt = 0;
  std::string reason;        // REFUSED: the reason's code (proof_rules.h)
  int32_t attempts = 0;      // claims so far; a worker that died took one
  int64_t claim = 0;         // the number of the lease; only its holder finishes the proof
  int64_t frames = 0;        // what the verifier played
  bool replayEnded = false;  // a game ended in the replay: its record follows
  uint32_t replayScore = 0;
  int16_t replayLevel = 0;   // negative for a hidden-mode game
  uint8_t replayCharacter = 0;
  int64_t waitingBefore = 0;  // QUEUED, from findProof: proofs that wait ahead of it
};

enum class SubmitOutcome {
  QUEUED,
  SAME_REPLAY,    // a proof with these bytes is waiting, being verified, or proven
  SAME_PASSWORD,  // an entry has the password, or a proof of it is open
};

// How a verified proof ends.
struct ProofAnswer {
  bool proven = false;
  std::string reason;    // refused: the code
  std::string gameHash;  // proven: the game's trace hash up to its end; one entry per game
  int64_t frames = 0;
  bool replayEnded = false;
  uint32_t replayScore = 0;
  int16_t replayLevel = 0;
  uint8_t replayCharacter = 0;
  int64_t at = 0;  // seconds since 1970
};

// A worker whose lease ran out this many times (it died each time) gives the proof up.
constexpr int32_t PROOF_ATTEMPTS = 3;
constexpr const char* REASON_ATTEMPTS = "attempts";
constexpr const char* REASON_SAME_GAME = "same-game";
constexpr const char* REASON_SAME_PASSWORD = "same-password";

struct StoreOptions {
  size_t connections = 16;
  std::string replayFolder;  // where replays are kept; empty: in the database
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

  // A number that changes whenever the entries may have changed, by this server or by another
  // on the same database, so that what was made from them is good while it stays. False when
  // the store cannot tell at the moment. Never waits on the database.
  virtual bool rankingVersion(uint64_t& version) = 0;

  // Queues a replay (proof.entry, replaySha256 and submittedAt filled); QUEUED sets id and key.
  // -1 when the database fails.
  virtual int32_t submitProof(Proof& proof, std::span<const uint8_t> replay, SubmitOutcome& outcome) = 0;

  // 0 and found; a queued proof's waitingBefore is filled.
  virtual int32_t findProof(std::string_view key, bool& found, Proof& out) = 0;

  // The oldest proof that waits, or whose lease ran out, taken under a lease of leaseMs for
  // `worker`; none (claimed = false) when nothing waits. A proof whose leases ran out
  // PROOF_ATTEMPTS times is refused here.
  virtual int32_t claimProof(std::string_view worker, int64_t leaseMs, bool& claimed, Proof& out,
                             std::vector<uint8_t>& replay) = 0;

  // Longer lease for a proof being verified; held = false when another worker has it now.
  virtual int32_t renewProof(const Proof& proof, int64_t leaseMs, bool& held) = 0;

  // The answer, in one transaction with the entry a proven proof makes; only under the lease the
  // proof was claimed with (held = false otherwise, and nothing changes). A game proven before
  // (the same game hash) or a password entered meanwhile turns it into a refusal. proof is
  // updated to what was stored.
  virtual int32_t finishProof(Proof& proof, const ProofAnswer& answer, bool& held) = 0;

  // The replay of a proven entry.
  virtual int32_t readReplay(int64_t entryId, bool& found, std::vector<uint8_t>& out) = 0;
};

constexpr size_t DEFAULT_DATABASE_CONNECTIONS = 16;

// What the stores keep of a password: its keyed hash, all that its uniqueness needs.
std::string passwordHash(const FormKey& key, std::string_view canonical);
// The password an entry was stored by, made again from its record and start digit.
std::string passwordOf(const RankingEntry& e);
// The name of the hash key's row in the table `secrets`.
constexpr const char* PASSWORD_KEY_NAME = "password-hash";

// Opens and migrates the database named by `url`: "sqlite:PATH", "postgresql://..." or
// "postgres://..." (libpq's connection URI), with at most options.connections open at once. 0,
// or -1 with a message in `error`.
int32_t openRankingStore(const std::string& url, std::unique_ptr<RankingStore>& out, std::string& error,
                         const StoreOptions& options = {});

int32_t openSqliteStore(const std::string& path, const StoreOptions& options, std::unique_ptr<RankingStore>& out,
                        std::string& error);
int32_t openPostgresStore(const std::string& url, const StoreOptions& options, std::unique_ptr<RankingStore>& out,
                          std::string& error);

// The database a server uses when none is given: ranking.sqlite in the per-user data folder.
int32_t defaultDatabaseUrl(std::string& url);

}  // namespace zev::rankd
