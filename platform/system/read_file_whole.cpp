// Reading a whole file: the C library's streams serve every system (on
// Windows the manifest makes their names UTF-8).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/system_files.h"

bool ReadFileWhole(const char* name, size_t limit, std::string& bytes, std::string& reason,
                   bool* missing) {
    bytes.clear();
    if (missing != nullptr)
        *missing = false;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        if (missing != nullptr)
            *missing = errno == ENOENT;
        reason = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t count;
    // One byte past the limit tells a file that is too large.
    while (bytes.size() <= limit &&
           (count =
                std::fread(buffer, 1, std::min(sizeof buffer, limit + 1 - bytes.size()), file)) > 0)
        bytes.append(buffer, count);
    int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        reason = std::strerror(error);
        return false;
    }
    if (bytes.size() > limit) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}
