-- A run's later games are submitted with the ticket that the game before
-- handed on: the same seed, issue time and expiry, for a game that ends later
-- in the run than the one before (no game is ranked twice).
ALTER TABLE tickets ADD COLUMN min_frames BIGINT NOT NULL DEFAULT 0;
