-- A ranking database as the server before hashed passwords left it (schema version 2):
-- its two steps, as they were, and a few rows.
CREATE TABLE schema_version (version INTEGER NOT NULL);
CREATE TABLE entries ( id INTEGER PRIMARY KEY, password TEXT NOT NULL UNIQUE, name TEXT NOT NULL, score INTEGER NOT NULL, level INTEGER NOT NULL, hidden INTEGER NOT NULL, character_code INTEGER NOT NULL, entered_at INTEGER NOT NULL);
CREATE INDEX entries_by_score ON entries (score DESC, id);
CREATE INDEX entries_by_mode ON entries (hidden, score DESC, id);
CREATE INDEX entries_by_character ON entries (character_code, hidden, score DESC, id);
ALTER TABLE entries ADD COLUMN proven INTEGER NOT NULL DEFAULT 0;
ALTER TABLE entries ADD COLUMN game_hash TEXT;
CREATE UNIQUE INDEX entries_by_game ON entries (game_hash);
CREATE INDEX entries_proven_by_score ON entries (proven, score DESC, id);
CREATE INDEX entries_proven_by_mode ON entries (proven, hidden, score DESC, id);
CREATE INDEX entries_proven_by_character ON entries (proven, character_code, hidden, score DESC, id);
CREATE TABLE proofs ( id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, state INTEGER NOT NULL, password TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, level INTEGER NOT NULL, hidden INTEGER NOT NULL, character_code INTEGER NOT NULL, replay_sha256 TEXT NOT NULL, submitted_at INTEGER NOT NULL, finished_at INTEGER NOT NULL DEFAULT 0, reason TEXT NOT NULL DEFAULT '', attempts INTEGER NOT NULL DEFAULT 0, claim INTEGER NOT NULL DEFAULT 0, worker TEXT NOT NULL DEFAULT '', lease_until INTEGER NOT NULL DEFAULT 0, frames INTEGER NOT NULL DEFAULT 0, replay_ended INTEGER NOT NULL DEFAULT 0, replay_score INTEGER NOT NULL DEFAULT 0, replay_level INTEGER NOT NULL DEFAULT 0, replay_character INTEGER NOT NULL DEFAULT 0, entry_id INTEGER);
CREATE UNIQUE INDEX proofs_open_replay ON proofs (replay_sha256) WHERE state <> 3;
CREATE UNIQUE INDEX proofs_open_password ON proofs (password) WHERE state < 2;
CREATE INDEX proofs_waiting ON proofs (state, id) WHERE state < 2;
CREATE INDEX proofs_by_entry ON proofs (entry_id);
CREATE TABLE replays (proof_id INTEGER PRIMARY KEY, bytes BLOB NOT NULL);

-- Two entries of passwords alone, one proven by its proof; one proof waiting.
INSERT INTO entries (id, password, name, score, level, hidden, character_code, entered_at, proven, game_hash) VALUES
  (1, '6JJ8-CLU6-J94U-2NX2', 'Alone', 12340, 3, 0, 204, 1700000000, 0, NULL),
  (2, 'YP76-WV6S-WRKB-APAZ', 'Hidden', 5550, -2, 1, 210, 1700000100, 0, NULL),
  (3, 'XM2Y-MPLT-JEJK-R62Y', 'Proven', 99990, 5, 0, 202, 1700000200, 1, 'aaaa1111');
INSERT INTO proofs (id, key, state, password, name, score, level, hidden, character_code, replay_sha256, submitted_at,
  finished_at, entry_id) VALUES
  (1, '0123456789abcdef0123456789abcdef', 2, 'XM2Y-MPLT-JEJK-R62Y', 'Proven', 99990, 5, 0, 202, 'bbbb', 1700000200,
   1700000210, 3),
  (2, 'fedcba9876543210fedcba9876543210', 0, '5PNR-98PB-4L42-CPAW', 'Waiting', 777, 1, 0, 203, 'cccc', 1700000300,
   0, NULL);
INSERT INTO replays (proof_id, bytes) VALUES (1, X'5A52504C01'), (2, X'5A52504C02');
INSERT INTO schema_version VALUES (2);
