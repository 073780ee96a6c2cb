// Child processes of the tests: what a shell command printed on stdout, and
// a program started from its words.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// In a child process: runs words[0] with the rest as its arguments, or ends
// the child with 127.
[[noreturn]] inline void ExecWords(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}
