/*
 * Finds the Japanese for a server's reason by its opening words, in a fixed table searched from
 * the top, where the first match wins. ReasonInJapanese gives the table's text alone, and
 * WithJapanese puts it after the English, which it keeps whole.
 */
#include "online/server_reasons.h"

#include <cstring>

namespace {

// `start` is compared with the reason's first bytes and must match them exactly, case included.
// `japanese` is a string literal, so a pointer to it stays valid after the lookup returns.
struct Reason {
    const char* start;
    const char* japanese;
};

// Longer starts before the shorter ones they begin with.
constexpr Reason kReasons[] = {
    {"the name belongs to another player's key",
     "この名前はほかのプレイヤーが使っています。別の名前で参加してください"},
    {"the name must be 1 to 16 characters", "名前は 1 文字から 16 文字にしてください"},
    {"the name begins or ends with a space", "名前の最初と最後に空白は使えません"},
    {"the name holds two spaces in a row", "名前に空白を二つ続けては使えません"},
    {"the name holds a control", "名前に使えない文字 (制御文字) があります"},
    {"the name holds marks that hide or repeat", "名前に見えない文字があります"},
    {"the name mixes digits", "名前に種類の違う数字が混ざっています"},
    {"the name mixes scripts",
     "名前に混ぜて使えない文字があります "
     "(漢字・かな・ローマ字か、一つの文字体系だけにしてください)"},
    {"the name is not valid UTF-8", "名前の文字を読めません"},
    {"the ticket was used before", "このゲームはすでに送られています"},
    {"the ticket has expired",
     "チケットの期限が切れました。ゲームを始め直すと新しいチケットで送られます"},
    {"no such ticket", "サーバーがこのゲームのチケットを知りません"},
    {"too many requests", "リクエストが多すぎます。しばらくしてからもう一度どうぞ"},
    {"too many runs wait", "サーバーが混んでいます。あとでもう一度送ります"},
    {"the database", "サーバーが一時的に使えません。あとでもう一度送ります"},
    {"the replay is larger than a run can be", "記録が大きすぎます"},
    {"the replay cannot be read", "記録が壊れています"},
    {"the replay's seed is not its ticket's", "記録がチケットのものではありません"},
    {"the run was sent sooner than its frames can be played", "ゲームの時間より早く送られました"},
    {"the run was sent much later than its frames take to play",
     "ゲームの時間よりずっと遅れて送られました"},
    {"the game was played on a slowed clock", "時計を遅らせて遊ばれたゲームです"},
    {"the game was not played in real time", "実際の時間どおりに遊ばれていません"},
    {"the game arrived late", "ゲームが遅れて届きました"},
    {"the server did not hear the game begin", "ゲームの始まりがサーバーに届いていません"},
    {"more clicks in one second than a hand makes", "人の手にはできない速さのクリックがあります"},
    {"the hits keep time like a clock", "クリックの間隔が機械のように正確です"},
    {"the pointer jumped", "マウスの動きが人の手のものではありません"},
    {"the replay repeats a game ranked before", "前にランキングに入ったゲームと同じです"},
    {"a moderator looks at every game that enters the top",
     "トップに入るゲームは、すべてモデレーターが見てからランキングに載ります"},
    {"a moderator looks at every game of a key",
     "このプレイヤーのゲームは、モデレーターが見てからランキングに載ります"},
    {"a moderator looks at it before it is ranked", "モデレーターが見てからランキングに載ります"},
    {"refused by a moderator", "モデレーターが認めませんでした"},
    {"removed by a moderator", "モデレーターがランキングから外しました"},
};

}  // namespace

const char* ReasonInJapanese(const std::string& reason) {
    for (const Reason& known : kReasons) {
        // A reason shorter than `start` does not match, nor does an empty one, as no start in the
        // table is empty. Whatever follows the start is ignored: "no such ticket (HTTP 404)"
        // matches "no such ticket".
        if (reason.compare(0, std::strlen(known.start), known.start) == 0)
            return known.japanese;
    }
    return nullptr;
}

// The reason must stand at the very beginning of `said`, since words put before it would hide it
// from the table. DescribeFailure fits this by adding the status behind the server's words. An
// unknown reason comes back unchanged.
std::string WithJapanese(const std::string& said) {
    const char* japanese = ReasonInJapanese(said);
    return japanese == nullptr ? said : said + " 「" + japanese + "」";
}
