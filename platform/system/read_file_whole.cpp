// A whole file, from its pieces: the same on every system.
#include "platform/system/system_files.h"

// Gathers the pieces into `bytes`, stopping at the first that would pass `limit`.
bool ReadFileWhole(const char* name, size_t limit, std::string& bytes, std::string& reason,
                   bool* missing) {
    bytes.clear();
    bool tooLarge = false;
    bool read = ReadFileInPieces(
        name,
        [&](const char* piece, size_t count) {
            // `bytes` never outgrows `limit`, so the subtraction cannot wrap: limit 100 with 90
            // held takes 10 more, not 11.
            if (count > limit - bytes.size()) {
                tooLarge = true;
                return false;
            }
            bytes.append(piece, count);
            return true;
        },
        reason, missing);
    // A stopped reading still counts as read, hence the flag.
    if (read && tooLarge) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return read;
}
