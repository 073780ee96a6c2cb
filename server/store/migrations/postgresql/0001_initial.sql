-- Tickets, players, submitted runs (also the verification queue, leased by
-- the processes that verify) and the games reached by running them again.
CREATE TABLE tickets (
    id TEXT PRIMARY KEY,
    seed BIGINT NOT NULL,
    issued_ms BIGINT NOT NULL,
    expires_ms BIGINT NOT NULL,
    used BOOLEAN NOT NULL DEFAULT FALSE
);
CREATE TABLE players (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    key_hash TEXT NOT NULL
);
CREATE TABLE runs (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    ticket TEXT NOT NULL UNIQUE REFERENCES tickets(id),
    player BIGINT NOT NULL REFERENCES players(id),
    replay BYTEA NOT NULL,
    submitted_ms BIGINT NOT NULL,
    status TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    lease_until_ms BIGINT NOT NULL DEFAULT 0,
    verifications INTEGER NOT NULL DEFAULT 0  -- verdicts given: one, unless a lease ran out mid-way
);
CREATE INDEX runs_queued ON runs (id) WHERE status = 'queued';
CREATE TABLE games (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    run BIGINT NOT NULL UNIQUE REFERENCES runs(id),
    mode TEXT NOT NULL,
    score INTEGER NOT NULL,
    played_ms BIGINT NOT NULL,
    ranked BOOLEAN NOT NULL
);
CREATE INDEX games_by_score ON games (mode, ranked, score DESC, played_ms);
