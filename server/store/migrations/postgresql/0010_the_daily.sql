-- The daily: one run a day on the same layouts for everyone. The server's
-- settings (the secret the days' seeds are made from, generated at the first
-- start); the day (in Japan's time) a daily ticket serves, handed on to its
-- follow-ons; and each key's daily game of each mode and day, its first.
CREATE TABLE settings (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
ALTER TABLE tickets ADD COLUMN daily TEXT NOT NULL DEFAULT '';
CREATE TABLE daily_entries (
    day TEXT NOT NULL,
    mode TEXT NOT NULL,
    player BIGINT NOT NULL REFERENCES players(id),
    run BIGINT NOT NULL UNIQUE REFERENCES runs(id),
    PRIMARY KEY (day, mode, player)
);
CREATE INDEX daily_entries_by_player ON daily_entries (player, day);
