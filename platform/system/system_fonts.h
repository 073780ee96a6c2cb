// The font the game draws its Japanese with, as each system finds it.
// Built from system_linux.cpp (with linux_machine.cpp), system_windows.cpp,
// system_browser.cpp or system_null.cpp.
#pragma once

#include <string>

// A Japanese Gothic font file, or "" if none; and the release of what finding
// it took. StartFontLookup begins the search early, in the background where
// the search is slow (Linux's fontconfig), while the window is made;
// FindJapaneseFont then waits for its answer.
void StartFontLookup();
std::string FindJapaneseFont();
void ReleaseFontLookup();
