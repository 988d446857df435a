-- A ranking database as the server before hashed passwords left it (schema version 2):
-- its two steps, as they were, and a few rows.
CREATE TABLE schema_version (version INTEGER NOT NULL);
CREATE TABLE entries ( id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, password TEXT NOT NULL UNIQUE, name TEXT NOT NULL, score BIGINT NOT NULL, level INTEGER NOT NULL, hidden BOOLEAN NOT NULL, character_code INTEGER NOT NULL, entered_at BIGINT NOT NULL);
CREATE INDEX entries_by_score ON entries (score DESC, id);
CREATE INDEX entries_by_mode ON entries (hidden, score DESC, id);
CREATE INDEX entries_by_character ON entries (character_code, hidden, score DESC, id);
ALTER TABLE entries ADD COLUMN proven BOOLEAN NOT NULL DEFAULT false;
ALTER TABLE entries ADD COLUMN game_hash TEXT UNIQUE;
CREATE INDEX entries_proven_by_score ON entries (proven, score DESC, id);
CREATE INDEX entries_proven_by_mode ON entries (proven, hidden, score DESC, id);
CREATE INDEX entries_proven_by_character ON entries (proven, character_code, hidden, score DESC, id);
CREATE TABLE proofs ( id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, key TEXT NOT NULL UNIQUE, state SMALLINT NOT NULL, password TEXT NOT NULL, name TEXT NOT NULL, score BIGINT NOT NULL, level INTEGER NOT NULL, hidden BOOLEAN NOT NULL, character_code INTEGER NOT NULL, replay_sha256 TEXT NOT NULL, submitted_at BIGINT NOT NULL, finished_at BIGINT NOT NULL DEFAULT 0, reason TEXT NOT NULL DEFAULT '', attempts INTEGER NOT NULL DEFAULT 0, claim BIGINT NOT NULL DEFAULT 0, worker TEXT NOT NULL DEFAULT '', lease_until BIGINT NOT NULL DEFAULT 0, frames BIGINT NOT NULL DEFAULT 0, replay_ended BOOLEAN NOT NULL DEFAULT false, replay_score BIGINT NOT NULL DEFAULT 0, replay_level INTEGER NOT NULL DEFAULT 0, replay_character INTEGER NOT NULL DEFAULT 0, entry_id BIGINT);
CREATE UNIQUE INDEX proofs_open_replay ON proofs (replay_sha256) WHERE state <> 3;
CREATE UNIQUE INDEX proofs_open_password ON proofs (password) WHERE state < 2;
CREATE INDEX proofs_waiting ON proofs (state, id) WHERE state < 2;
CREATE INDEX proofs_by_entry ON proofs (entry_id);
CREATE TABLE replays (proof_id BIGINT PRIMARY KEY, bytes BYTEA NOT NULL);

-- Two entries of passwords alone, one proven by its proof; one proof waiting.
INSERT INTO entries (id, password, name, score, level, hidden, character_code, entered_at, proven, game_hash)
  OVERRIDING SYSTEM VALUE VALUES
  (1, '6JJ8-CLU6-J94U-2NX2', 'Alone', 12340, 3, false, 204, 1700000000, false, NULL),
  (2, 'YP76-WV6S-WRKB-APAZ', 'Hidden', 5550, -2, true, 210, 1700000100, false, NULL),
  (3, 'XM2Y-MPLT-JEJK-R62Y', 'Proven', 99990, 5, false, 202, 1700000200, true, 'aaaa1111');
INSERT INTO proofs (id, key, state, password, name, score, level, hidden, character_code, replay_sha256, submitted_at,
  finished_at, entry_id) OVERRIDING SYSTEM VALUE VALUES
  (1, '0123456789abcdef0123456789abcdef', 2, 'XM2Y-MPLT-JEJK-R62Y', 'Proven', 99990, 5, false, 202, 'bbbb', 1700000200,
   1700000210, 3),
  (2, 'fedcba9876543210fedcba9876543210', 0, '5PNR-98PB-4L42-CPAW', 'Waiting', 777, 1, false, 203, 'cccc', 1700000300,
   0, NULL);
INSERT INTO replays (proof_id, bytes) VALUES (1, '\x5A52504C01'), (2, '\x5A52504C02');
INSERT INTO schema_version VALUES (2);
SELECT setval(pg_get_serial_sequence('entries', 'id'), 3);
SELECT setval(pg_get_serial_sequence('proofs', 'id'), 2);
