// What the POSIX-like systems (Linux and the browser) share beyond
// system_files.h.
#pragma once

#include "platform/system/system_files.h"

// How a starting file is made whole: ReplaceFileWhole, or a system's own way
// that leaves saving them to disk to the caller, all at once.
using WriteFileWhole = bool (*)(const char* name, const unsigned char* bytes, size_t count,
                                std::string& reason);

// Makes each of the directory's missing starting files whole (`made` says
// whether any was); prints a one-line message and returns false when one
// cannot be made.
bool MakeMissingStartingFiles(const GameDirectory& directory, bool& made,
                              WriteFileWhole write = ReplaceFileWhole);
