/*
 * Checks the score table by itself, without running a game or touching a file. The insertion cases
 * write tables as lists of entries, which are turned into the table's parallel arrays; one
 * InsertScore call follows, then the rank and all twelve fields are compared with the expected
 * list. The format tests pin the byte layout of the score file: one encodes a table, looks at
 * chosen bytes and decodes it back, the other decodes input that is cut short or empty.
 */
#include "core/score_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/support/game_fixture.h"

namespace {

struct Entry {
    int score, year, month, day;
};

// Takes at most three entries, the size of the table's arrays; a longer list would write past
// them. Places not given stay zero, which is how an empty place looks.
ScoreTable TableOf(std::vector<Entry> entries) {
    ScoreTable table{};
    for (size_t k = 0; k < entries.size(); ++k) {
        table.score[k] = entries[k].score;
        table.year[k] = entries[k].year;
        table.month[k] = entries[k].month;
        table.day[k] = entries[k].day;
    }
    return table;
}

struct InsertCase {
    const char* name;
    std::vector<Entry> before;
    int score;
    // 1 to 3 for the place taken, 0 when the table must stay as it was.
    int rank;
    std::vector<Entry> after;
};

const Entry kNew{0, 2026, 12, 15};  // the score is filled in per case

class InsertScoreTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertScoreTest, EntersAtItsRankAndShiftsTheRestDown) {
    const InsertCase& c = GetParam();
    ScoreTable table = TableOf(c.before);
    int rank = InsertScore(table, c.score, kNew.year, kNew.month, kNew.day);
    EXPECT_EQ(rank, c.rank) << c.name;
    ScoreTable expected = TableOf(c.after);
    // Date fields are compared along with the score, since a shift that moved scores without their
    // dates would otherwise pass.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(table.score[k], expected.score[k]) << c.name << " score of entry " << k;
        EXPECT_EQ(table.year[k], expected.year[k]) << c.name << " year of entry " << k;
        EXPECT_EQ(table.month[k], expected.month[k]) << c.name << " month of entry " << k;
        EXPECT_EQ(table.day[k], expected.day[k]) << c.name << " day of entry " << k;
    }
}

const Entry k30{30, 2024, 1, 2}, k20{20, 2025, 3, 4}, k10{10, 2026, 5, 6};

// A score must be strictly greater than an entry to go above it. 20 against 30, 20, 10 passes only
// the 10, so it becomes third and the 10 drops out. Empty places count as 0, which keeps zero and
// negative scores out of an empty table.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertScoreTest,
    ::testing::Values(
        InsertCase{"zero into empty", {}, 0, 0, {}},
        InsertCase{"negative into empty", {}, -5, 0, {}},
        InsertCase{"one into empty", {}, 1, 1, {{1, 2026, 12, 15}}},
        InsertCase{"new top", {k30, k20, k10}, 31, 1, {{31, 2026, 12, 15}, k30, k20}},
        InsertCase{"second", {k30, k20, k10}, 25, 2, {k30, {25, 2026, 12, 15}, k20}},
        InsertCase{
            "equal to third enters below", {k30, k20, k10}, 20, 3, {k30, k20, {20, 2026, 12, 15}}},
        InsertCase{"equal to last does not enter", {k30, k20, k10}, 10, 0, {k30, k20, k10}},
        InsertCase{
            "equal to top takes second", {k30, k20, k10}, 30, 2, {k30, {30, 2026, 12, 15}, k20}},
        InsertCase{"top over one entry", {k30}, 40, 1, {{40, 2026, 12, 15}, k30}},
        InsertCase{"below one entry", {k30}, 5, 2, {k30, {5, 2026, 12, 15}}},
        InsertCase{"int max", {k30, k20, k10}, INT_MAX, 1, {{INT_MAX, 2026, 12, 15}, k30, k20}},
        InsertCase{"int min", {k30, k20, k10}, INT_MIN, 0, {k30, k20, k10}}),
    CaseName());

// Fields are stored one after another, three integers apiece: scores from byte 0, years from 12,
// months from 24, days from 36. The last day therefore begins at 44 and its high byte is 47.
TEST(ScoreFileFormat, IsTwelveLittleEndianIntegersInFieldOrder) {
    ScoreTable table =
        TableOf({{-2, 2026, 12, 31}, {0x01020304, 1, 2, 3}, {INT_MIN, 0, 0, INT_MAX}});
    unsigned char bytes[kScoreFileBytes];
    EncodeScoreTable(table, bytes);
    EXPECT_EQ(bytes[0], 0xfe);  // -2
    EXPECT_EQ(bytes[3], 0xff);
    EXPECT_EQ(bytes[4], 0x04);  // score[1], low byte first
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[11], 0x80);         // INT_MIN's high byte
    EXPECT_EQ(bytes[12], 2026 & 0xff);  // year[0]
    EXPECT_EQ(bytes[13], 2026 >> 8);
    EXPECT_EQ(bytes[36], 31);    // day[0]
    EXPECT_EQ(bytes[47], 0x7f);  // INT_MAX's high byte, last field
    ScoreTable back{};
    DecodeScoreTable(bytes, kScoreFileBytes, back);
    EXPECT_EQ(0, memcmp(&back, &table, sizeof table));
}

TEST(ScoreFileFormat, ShortInputKeepsLowOrderBytesAndZeroesTheRest) {
    unsigned char bytes[kScoreFileBytes];
    for (int i = 0; i < kScoreFileBytes; ++i)
        bytes[i] = static_cast<unsigned char>(0x81 + i);
    ScoreTable table{};
    DecodeScoreTable(bytes, 47, table);
    EXPECT_EQ(static_cast<uint32_t>(table.score[0]), 0x84838281u);
    EXPECT_EQ(static_cast<uint32_t>(table.day[1]), 0xacabaaa9u);
    EXPECT_EQ(static_cast<uint32_t>(table.day[2]), 0x00afaeadu);  // the high-order byte is missing
    // The table still holds the previous values here, so decoding no bytes must clear it.
    DecodeScoreTable(bytes, 0, table);
    EXPECT_EQ(table.score[0], 0);
    EXPECT_EQ(table.day[2], 0);
}

}  // namespace
