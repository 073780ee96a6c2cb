// The schema's migrations for each engine, in order
// (server/store/migrations/ENGINE/NNNN_*.sql, built in).
#pragma once

struct Migration {
    int version;
    const char* sql;
};
extern const Migration kSqliteMigrations[];
extern const int kSqliteMigrationCount;
extern const Migration kPostgresMigrations[];
extern const int kPostgresMigrationCount;
