// bench/run --server: the ranking server's table (bench_server.cpp).
#include <signal.h>

int RunServerBench();

int main() {
    signal(SIGPIPE, SIG_IGN);
    return RunServerBench();
}
