/*
 * Answers the page's questions, taking and returning plain strings. One answer is looked up in the
 * table of server reasons; the other reads the noted games afresh each time it is asked and writes
 * them as JSON. Neither can be reached until AnswerThePagesQuestions has registered them.
 */
#include "online/page_answers.h"

#include <string>

#include "core/modes.h"
#include "online/server_reasons.h"
#include "online/world_view.h"
#include "platform/system/system_page.h"

namespace {

// "reason-in-japanese": the Japanese of a server's reason, "" when unknown.
std::string ReasonAnswer(const std::string& reason) {
    const char* japanese = ReasonInJapanese(reason);
    return japanese != nullptr ? japanese : "";
}

std::string GameJson(const SentGame& game) {
    return "{\"run\":" + std::to_string(game.run) + ",\"score\":" + std::to_string(game.score) +
           "}";
}

// "sent-games": {"modes":{"normal":{"best":{"run":N,"score":S},"last":...}},
// "newest":"normal"} (a mode with none sent is left out; newest null).
std::string SentGamesAnswer(const std::string&) {
    SentGamesNoted sent = ReadSentGames();
    std::string json = "{\"modes\":{";
    bool first = true;
    for (int i = 0; i < kModeCount; ++i) {
        // Run 0 means no game was sent in this mode. Testing `best` is enough, since ReadSentGames
        // sets `last` whenever it sets a first `best`.
        if (sent.best[i].run == 0)
            continue;
        // Mode names go into the JSON unescaped, so they must hold no quotes or backslashes.
        json += std::string(first ? "" : ",") + "\"" + kModes[i].name +
                "\":{\"best\":" + GameJson(sent.best[i]) + ",\"last\":" + GameJson(sent.last[i]) +
                "}";
        first = false;
    }
    json += "},\"newest\":";
    json += sent.newestMode >= 0 ? std::string("\"") + kModes[sent.newestMode].name + "\""
                                 : std::string("null");
    return json + "}";
}

}  // namespace

void AnswerThePagesQuestions() {
    AnswerPageQuestion("reason-in-japanese", ReasonAnswer);
    AnswerPageQuestion("sent-games", SentGamesAnswer);
}
