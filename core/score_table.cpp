/*
 * Keeps a top three in order and moves it to and from its 48-byte file form. InsertScore compares
 * from the best rank down and shifts lower entries before writing the new one. Decoding and
 * encoding both reach the integers through FieldAt, so they agree on the file's order.
 */
#include "core/score_table.h"

namespace {

void CopyEntry(ScoreTable& table, int from, int to) {
    table.score[to] = table.score[from];
    table.year[to] = table.year[from];
    table.month[to] = table.month[from];
    table.day[to] = table.day[from];
}

void SetEntry(ScoreTable& table, int k, int score, int year, int month, int day) {
    table.score[k] = score;
    table.year[k] = year;
    table.month[k] = month;
    table.day[k] = day;
}

}  // namespace

int InsertScore(ScoreTable& table, int score, int year, int month, int day) {
    // Strict comparisons: a score equal to a stored one ranks below it. Empty
    // entries (year 0) are never copied down.
    if (score > table.score[0]) {
        // Rank 2 moves down before rank 1 does, or it would be overwritten. With 30, 20, 10
        // stored, a 40 leaves 40, 30, 20.
        if (table.year[1] != 0)
            CopyEntry(table, 1, 2);
        if (table.year[0] != 0)
            CopyEntry(table, 0, 1);
        SetEntry(table, 0, score, year, month, day);
        return 1;
    }
    if (score > table.score[1]) {
        if (table.year[1] != 0)
            CopyEntry(table, 1, 2);
        SetEntry(table, 1, score, year, month, day);
        return 2;
    }
    if (score > table.score[2]) {
        SetEntry(table, 2, score, year, month, day);
        return 3;
    }
    // Empty entries hold a score of 0, so a game of 0 or less takes no rank even in an empty
    // table.
    return 0;
}

namespace {

int32_t* FieldAt(ScoreTable& table, int index) {
    int32_t* fields[4] = {table.score, table.year, table.month, table.day};
    // Three integers to a field: index 4 gives field 1, element 1, which is year[1].
    return &fields[index / 3][index % 3];
}

}  // namespace

void DecodeScoreTable(const unsigned char* bytes, int count, ScoreTable& table) {
    table = ScoreTable{};
    if (count > kScoreFileBytes)
        count = kScoreFileBytes;
    for (int i = 0; i < count; ++i) {
        // Assemble in unsigned arithmetic so the byte order does not depend on the host.
        int32_t* field = FieldAt(table, i / 4);
        uint32_t value = static_cast<uint32_t>(*field);
        // Low byte first: byte 17 belongs to integer 4 and is shifted by 8.
        value |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
        *field = static_cast<int32_t>(value);
    }
}

void EncodeScoreTable(const ScoreTable& table, unsigned char bytes[kScoreFileBytes]) {
    ScoreTable copy = table;
    for (int i = 0; i < kScoreFileBytes; ++i) {
        uint32_t value = static_cast<uint32_t>(*FieldAt(copy, i / 4));
        bytes[i] = static_cast<unsigned char>(value >> (8 * (i % 4)));
    }
}

const unsigned char kEmptyScoreFile[kScoreFileBytes] = {};
