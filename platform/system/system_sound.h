// The sound hardware, as each system knows it.
// Built from system_linux.cpp (with linux_machine.cpp), system_windows.cpp,
// system_browser.cpp or system_null.cpp.
#pragma once

// Whether there is no sound hardware at all, so drivers that open it need
// not be probed.
bool NoSoundHardware();
