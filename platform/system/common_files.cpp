// What files need the same on every system: a whole file from its pieces,
// and the temporary copies a whole replacement writes first.
#include "platform/system/system_files.h"

bool ReadFileWhole(const char* name, size_t limit, std::string& bytes, std::string& reason,
                   bool* missing) {
    bytes.clear();
    bool tooLarge = false;
    bool read = ReadFileInPieces(
        name,
        [&](const char* piece, size_t count) {
            // bytes never grows past limit, so this subtraction cannot wrap, as a sum of the two
            // sizes might. With a limit of 10 and 8 bytes held, a piece of 2 fits and a piece of 3
            // stops the read.
            if (count > limit - bytes.size()) {
                tooLarge = true;
                return false;
            }
            bytes.append(piece, count);
            return true;
        },
        reason, missing);
    // Stopping early is no failure to ReadFileInPieces, which still returns true, so the flag
    // alone tells a cut file from a whole one. bytes then keeps the pieces that fitted.
    if (read && tooLarge) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return read;
}

std::string TemporaryNameOf(const std::string& name) {
    return name + kTemporarySuffix;
}

bool IsTemporaryName(const std::string& name) {
    size_t suffix = std::char_traits<char>::length(kTemporarySuffix);
    // Strictly longer: the bare suffix is no file's copy, and the check keeps the subtraction from
    // wrapping on shorter names.
    return name.size() > suffix &&
           name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0;
}

void RemoveStaleTemporaryOf(const std::string& name) {
    RemoveFile(TemporaryNameOf(name).c_str());
}

bool ReplaceFileWhole(const char* name, const std::string& text, std::string& reason) {
    return ReplaceFileWhole(name, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                            reason);
}

bool ReplacePrivateFileWhole(const char* name, const std::string& text, std::string& reason) {
    return ReplacePrivateFileWhole(name, reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size(), reason);
}
