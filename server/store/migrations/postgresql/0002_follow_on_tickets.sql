-- A run's later games are submitted with the ticket that the game before
-- handed on: the same seed, issue time and expiry, for a game that ends later
-- in the run than the one before (no game is ranked twice).
ALTER TABLE tickets ADD COLUMN min_frames BIGINT NOT NULL DEFAULT 0;
-- The ticket a run handed on, so that a game sent again (its answer lost on
-- the way back) is answered as the first time.
ALTER TABLE runs ADD COLUMN next_ticket TEXT NOT NULL DEFAULT '';
