// The schema's migrations, in order (server/migrations/NNNN_*.sql, built in).
#pragma once

struct Migration {
    int version;
    const char* sql;
};
extern const Migration kMigrations[];
extern const int kMigrationCount;
