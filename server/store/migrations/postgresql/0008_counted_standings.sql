-- How many ranked games of each mode stand at each score, kept in the
-- transaction of every verdict and moderator's decision: a game's standing
-- is a sum over a few hundred counts, at any number of games.
CREATE TABLE score_counts (
    mode TEXT NOT NULL,
    score INTEGER NOT NULL,
    games BIGINT NOT NULL,
    PRIMARY KEY (mode, score)
);
INSERT INTO score_counts (mode, score, games)
    SELECT mode, score, count(*) FROM games WHERE ranked GROUP BY mode, score;
-- A day's or a week's board reads that period's games, not every game of
-- all time above a score.
CREATE INDEX games_by_period ON games (mode, played_ms, score) WHERE ranked;
