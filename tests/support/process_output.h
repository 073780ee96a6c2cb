// What a shell command printed on stdout.
#pragma once

#include <cstdio>
#include <string>

// Reads the pipe in pieces until it ends; empty when popen fails, and the command's exit status is
// dropped.
inline std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}
