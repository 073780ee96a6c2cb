// A real PostgreSQL 15 of the test's own: a cluster made by initdb in a
// temporary folder, listening only on a socket in that folder, stopped and
// removed at the end. As root, its programs run as the postgres user (they
// refuse to run as root).
#pragma once

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

constexpr const char* kPostgresBin = "/usr/lib/postgresql/15/bin/";

struct PostgresCluster {
    std::string dir;
    int port = 0;
};

inline std::string AsPostgresUser(const std::string& command) {
    if (geteuid() != 0)
        return command;
    return "runuser -u postgres -- " + command;
}

// Starts the cluster's server (again): its socket in the cluster's folder only.
inline bool ResumePostgres(const PostgresCluster& cluster) {
    std::string data = cluster.dir + "/data";
    return std::system(AsPostgresUser(std::string(kPostgresBin) + "pg_ctl -D '" + data +
                                      "' -o \"-c listen_addresses='' -k '" + cluster.dir + "' -p " +
                                      std::to_string(cluster.port) + "\" -l '" + cluster.dir +
                                      "/server.log' -w start >/dev/null 2>&1")
                           .c_str()) == 0;
}

// Stops the cluster's server and keeps its data, for ResumePostgres.
inline bool HaltPostgres(const PostgresCluster& cluster) {
    return std::system(AsPostgresUser(std::string(kPostgresBin) + "pg_ctl -D '" + cluster.dir +
                                      "/data' -m fast -w stop >/dev/null 2>&1")
                           .c_str()) == 0;
}

inline bool StartPostgres(PostgresCluster& cluster) {
    char pattern[] = "/tmp/mirutafu-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    cluster.dir = pattern;
    if (geteuid() == 0) {
        passwd* postgres = getpwnam("postgres");
        if (postgres == nullptr || chown(pattern, postgres->pw_uid, postgres->pw_gid) != 0)
            return false;
    }
    cluster.port = 20000 + static_cast<int>(getpid() % 20000);
    std::string data = cluster.dir + "/data";
    std::string init = AsPostgresUser(std::string(kPostgresBin) + "initdb -D '" + data +
                                      "' -U mirutafu --auth=trust -E UTF8 --no-locale" + " >'" +
                                      cluster.dir + "/initdb.log' 2>&1");
    return std::system(init.c_str()) == 0 && ResumePostgres(cluster);
}

inline bool RestartPostgres(const PostgresCluster& cluster) {
    std::string data = cluster.dir + "/data";
    return std::system(AsPostgresUser(std::string(kPostgresBin) + "pg_ctl -D '" + data +
                                      "' -m fast -w restart >/dev/null 2>&1")
                           .c_str()) == 0;
}

inline void StopPostgres(PostgresCluster& cluster) {
    if (cluster.dir.empty())
        return;
    int stopped =
        std::system(AsPostgresUser(std::string(kPostgresBin) + "pg_ctl -D '" + cluster.dir +
                                   "/data' -m immediate -w stop >/dev/null 2>&1")
                        .c_str());
    int removed = std::system(("rm -rf '" + cluster.dir + "'").c_str());
    (void)stopped;  // a cluster that did not start has nothing to stop
    (void)removed;
    cluster.dir.clear();
}

// The address of a new, empty database in the cluster.
inline std::string NewDatabase(const PostgresCluster& cluster, const std::string& name) {
    std::string base = "postgresql://mirutafu@/";
    std::string where = "?host=" + cluster.dir + "&port=" + std::to_string(cluster.port);
    PGconn* db = PQconnectdb((base + "postgres" + where).c_str());
    bool made = PQstatus(db) == CONNECTION_OK;
    if (made) {
        PGresult* result = PQexec(db, ("CREATE DATABASE " + name).c_str());
        made = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(db);
    return made ? base + name + where : "";
}
