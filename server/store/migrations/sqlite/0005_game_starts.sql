-- When each game of a run began, by the server's own clock: the game says so
-- as its countdown starts (the run's frame, keyed by the run's first ticket,
-- `root` of every follow-on ticket), and its frames are held to the time
-- between that and its submission. `waited_ms`: how long the game says it
-- waited to be sent (-1 unknown).
ALTER TABLE tickets ADD COLUMN root TEXT NOT NULL DEFAULT '';
CREATE TABLE game_starts (
    ticket TEXT NOT NULL REFERENCES tickets(id),
    frame BIGINT NOT NULL,
    at_ms BIGINT NOT NULL,
    PRIMARY KEY (ticket, frame)
);
ALTER TABLE runs ADD COLUMN waited_ms BIGINT NOT NULL DEFAULT -1;
