// A mode's top three: rank k is element k of each array. An entry whose year
// is 0 is empty.
#pragma once

#include <cstdint>

struct ScoreTable {
    int32_t score[3];
    int32_t year[3];
    int32_t month[3];
    int32_t day[3];
};

constexpr int kScoreFileBytes = 48;

// Enters a finished game's score; returns the rank taken (1-3) or 0.
int InsertScore(ScoreTable& table, int score, int year, int month, int day);

// The file form: twelve little-endian 32-bit integers in field order. A short
// input fills the table from its start and leaves the rest zero.
// An empty table as its file holds it: made where a score file is missing.
extern const unsigned char kEmptyScoreFile[kScoreFileBytes];

void DecodeScoreTable(const unsigned char* bytes, int count, ScoreTable& table);
void EncodeScoreTable(const ScoreTable& table, unsigned char bytes[kScoreFileBytes]);
