/*
 * Reads the whole history into a Progress and hands it to a formatter, for the stats command or
 * for the page beside the game. Both go through LoadProgress, which reads the file afresh on each
 * call.
 */
#include "history/progress.h"

#include <cstdio>
#include <string>

#include "history/history.h"
#include "history/progress_data.h"
#include "history/stats.h"
#include "history/stats_page.h"
#include "platform/system/system_files.h"
#include "platform/system/system_page.h"

namespace {

// The game directory's history, entry by entry: a few numbers a game are
// kept, neither the file nor its lines.
bool LoadProgress(Progress& progress, std::string& reason) {
    return ReadHistory([&](const HistoryEntry& entry) { AddGame(progress, entry); }, reason);
}

}  // namespace

int RunStatsCommand(const char* htmlPath, const std::string& moreText,
                    const std::string& moreHtml) {
    Progress history;
    std::string reason;
    if (!LoadProgress(history, reason)) {
        std::fprintf(stderr, "ミルタフ: cannot read %s: %s\n", kHistoryFile, reason.c_str());
        return 1;
    }
    // With a path, stdout gets nothing and `moreText` is not used; without one, `moreHtml` is not.
    if (htmlPath != nullptr) {
        std::string page = FormatStatsPage(history, moreHtml);
        if (!ReplaceFileWhole(htmlPath, page, reason)) {
            std::fprintf(stderr, "ミルタフ: cannot write %s: %s\n", htmlPath, reason.c_str());
            return 1;
        }
        return 0;
    }
    std::fputs((FormatStats(history) + moreText).c_str(), stdout);
    // fputs may only fill the buffer, so the flush lets a failed write reach the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

void ShowProgressIfBesideTheGame() {
    if (!ShowsPageBesideTheGame())
        return;
    Progress history;
    std::string reason;
    // An unreadable history is passed over silently: no page is shown and the reason is dropped.
    if (LoadProgress(history, reason))
        ShowPageBesideTheGame(FormatStatsPage(history));
}
