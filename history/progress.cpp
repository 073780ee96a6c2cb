#include "history/progress.h"

#include <cstdio>
#include <string>

#include "history/history.h"
#include "history/stats.h"
#include "history/stats_page.h"
#include "platform/system/system_desktop.h"
#include "platform/system/system_files.h"

namespace {

constexpr size_t kLargestHistory = 256u << 20;

// The game directory's history.csv; none is an empty history.
bool ReadHistoryFile(std::string& text, std::string& reason) {
    bool missing = false;
    if (ReadFileWhole(kHistoryFile, kLargestHistory, text, reason, &missing))
        return true;
    text.clear();
    return missing;
}

}  // namespace

int RunStatsCommand(const char* htmlPath) {
    std::string text, reason;
    if (!ReadHistoryFile(text, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot read %s: %s\n", kHistoryFile, reason.c_str());
        return 1;
    }
    std::vector<HistoryEntry> history = ParseHistory(text);
    if (htmlPath != nullptr) {
        std::string page = FormatStatsPage(history);
        std::string reason;
        std::string temporary = std::string(htmlPath) + ".tmp";
        if (!ReplaceFileWhole(htmlPath, temporary.c_str(),
                              reinterpret_cast<const unsigned char*>(page.data()), page.size(),
                              reason)) {
            std::fprintf(stderr, "ミルタフ: cannot write %s: %s\n", htmlPath, reason.c_str());
            return 1;
        }
        return 0;
    }
    std::fputs(FormatStats(history).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

void ShowProgressIfBesideTheGame() {
    if (!ShowsPageBesideTheGame())
        return;
    std::string text, reason;
    if (ReadHistoryFile(text, reason))
        ShowPageBesideTheGame(FormatStatsPage(ParseHistory(text)));
}
