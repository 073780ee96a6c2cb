// Files, as each system keeps them: bytes under names the caller chooses; the
// system layer names no file of the game's. Built from posix_files.cpp with
// system_linux.cpp or system_browser.cpp, from system_windows.cpp on Windows,
// and read_file_whole.cpp everywhere.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Reads the file `name` piece by piece into `take`, which may stop the
// reading by returning false. Only a regular file is read: a FIFO, a device
// or a folder is refused at once, never waited on. False with `reason` when
// it cannot be opened or read; `missing` (if given) tells a file that does
// not exist.
bool ReadFileInPieces(const char* name, const std::function<bool(const char*, size_t)>& take,
                      std::string& reason, bool* missing = nullptr);

// Reads the whole file `name`, up to `limit` bytes. False with `reason` when
// it cannot be opened or read, or holds more than `limit` bytes; `missing`
// (if given) tells a file that does not exist.
bool ReadFileWhole(const char* name, size_t limit, std::string& bytes, std::string& reason,
                   bool* missing = nullptr);

// Replaces the file `name` by `bytes`, whole or not at all: written to its
// temporary copy (TemporaryNameOf), flushed to the disk, then moved over
// `name`. On failure the temporary file is removed, `name` is as it was,
// and `reason` says why.
bool ReplaceFileWhole(const char* name, const unsigned char* bytes, size_t count,
                      std::string& reason);

// The same for a secret: where the system has other users' eyes on the
// disk (Linux), the file is readable by its owner alone.
bool ReplacePrivateFileWhole(const char* name, const unsigned char* bytes, size_t count,
                             std::string& reason);

// The same of a text.
bool ReplaceFileWhole(const char* name, const std::string& text, std::string& reason);
bool ReplacePrivateFileWhole(const char* name, const std::string& text, std::string& reason);

// The temporary copy a whole replacement of `name` writes first; whether a
// name is one (a crash's leftover, in a folder's listing); and the removal
// of the one a crash in the middle of replacing `name` left behind.
constexpr const char* kTemporarySuffix = ".tmp";
std::string TemporaryNameOf(const std::string& name);
bool IsTemporaryName(const std::string& name);
void RemoveStaleTemporaryOf(const std::string& name);

// Appends `line` (ending in a newline) to the file `name`, made with `header`
// first if it is new or empty, and flushed to the disk before it returns. A
// line torn by an earlier crash is closed with a newline first, so the new
// line starts on a line of its own. On failure `reason` says why, and
// `written` (if given) whether the line is in the file all the same (only
// its flush to the disk failed).
bool AppendLineWhole(const char* name, const std::string& header, const std::string& line,
                     std::string& reason, bool* written = nullptr);

// A folder made if missing (true if it is there), the names in a folder
// (none if it cannot be read), a file removed, a folder removed if empty
// (a removal on the disk before it returns where the system keeps the disk
// apart: the browser's IndexedDB).
bool MakeDirectory(const char* name);
std::vector<std::string> ListDirectory(const char* name);
bool RemoveFile(const char* name);
bool RemoveEmptyDirectory(const char* name);

// The program's own directory for a user's data, as the caller describes it.
struct GameDirectory {
    const char* name;                 // its folder under the system's place for a user's data
    const char* const* assetFolders;  // folders of pictures and sounds the program needs
    int assetFolderCount;
    const char* const* startingFiles;  // files that must be there; a missing one is made...
    int startingFileCount;
    const unsigned char* startingBytes;  // ...holding these bytes
    size_t startingByteCount;
};
// Makes the directory the working directory (where a launcher has not done
// so already), checks that the asset folders are there, and makes any
// missing starting file whole; an existing file is never touched. Prints its
// own one-line message when it fails.
bool PrepareGameDirectory(const GameDirectory& directory);
// Where a file under the asset folders is: relative to the working directory,
// beside the program, or in the browser's packed files.
std::string AssetPath(const char* relative);
