-- A game that would enter a board's top waits for a moderator: the rank it
-- would take there when it was judged, the board ("all", "week", "day"),
-- and the figures the model of the hand read off it (JSON), shown to the
-- moderator beside the player's earlier approved games.
ALTER TABLE games ADD COLUMN held_rank INTEGER NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN held_board TEXT NOT NULL DEFAULT '';
ALTER TABLE games ADD COLUMN hand TEXT NOT NULL DEFAULT '';
CREATE INDEX runs_by_player ON runs (player, id);
CREATE INDEX moderation_by_run ON moderation (run, id);
