-- The rate limits' buckets, one per limit and client for every process of a
-- cluster: a client that meets three processes still has one bucket. Kept
-- without the write-ahead log (a bucket lost to a crash is a full one).
CREATE UNLOGGED TABLE rate_buckets (
    bucket TEXT NOT NULL,
    address TEXT NOT NULL,
    tokens DOUBLE PRECISION NOT NULL,
    at_ms BIGINT NOT NULL,
    PRIMARY KEY (bucket, address)
);
CREATE INDEX rate_buckets_by_time ON rate_buckets (at_ms);
