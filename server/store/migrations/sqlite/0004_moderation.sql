-- Moderators (a name and the hash of the token that proves it) and every
-- decision they made: a ranked game above its mode's ceiling is "held" until
-- one approves or refuses it; any ranked game may be "removed" with a reason.
CREATE TABLE moderators (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    token_hash TEXT NOT NULL UNIQUE,
    added_ms BIGINT NOT NULL
);
CREATE TABLE moderation (
    id INTEGER PRIMARY KEY,
    run INTEGER NOT NULL REFERENCES runs(id),
    moderator INTEGER NOT NULL REFERENCES moderators(id),
    action TEXT NOT NULL,
    reason TEXT NOT NULL,
    at_ms BIGINT NOT NULL
);
