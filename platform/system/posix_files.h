// What the POSIX-like systems (Linux and the browser) share beyond
// system_files.h.
#pragma once

#include "platform/system/system_files.h"

// Makes each of the directory's missing starting files whole (`made` says
// whether any was); prints a one-line message and returns false when one
// cannot be made.
bool MakeMissingStartingFiles(const GameDirectory& directory, bool& made);
