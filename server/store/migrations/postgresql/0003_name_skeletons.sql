-- What each name looks like (its confusable skeleton, case aside): a name
-- that looks like a taken one belongs to the key of the oldest that does.
-- Names kept before are given theirs when the server opens the store.
ALTER TABLE players ADD COLUMN skeleton TEXT NOT NULL DEFAULT '';
CREATE INDEX players_by_skeleton ON players (skeleton, id);
