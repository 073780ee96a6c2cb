// What the Windows system files share: UTF-8 names as Windows' UTF-16 and
// back, an error number in words, the folder of the .exe, and the
// messages kept for a message box when no console reads stderr.
#pragma once

#include <string>

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& wide);
std::string ErrorText(unsigned long error);
// With a trailing backslash; looked up once.
const std::string& ProgramDirectory();
// Started by a double click, the program has no stderr anyone reads: its
// messages go to a file, shown in a message box at exit.
void KeepMessagesWithoutStderr();
