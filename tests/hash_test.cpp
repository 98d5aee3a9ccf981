/*
 * Checks the two constant tables behind Hash and the lookup that chains them. The low eight bits
 * of a value index the permutation hash, and the entry found there picks a row of three doubles in
 * hashpntf. FromValue returns the row's first number or fills in all three.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "noise/Hash.h"

namespace {

using vexil::Hash;

// 256 entries with every byte seen once make a permutation. The second copy lets an index up to
// 511 be read without wrapping.
TEST(HashTables, PermutationOfAllBytesStoredTwice) {
    std::array<int, 256> seen{};
    for (int i = 0; i < 256; ++i) {
        ++seen[Hash::hash[i]];
        EXPECT_EQ(Hash::hash[i + 256], Hash::hash[i]) << i;
    }
    for (int v = 0; v < 256; ++v) EXPECT_EQ(seen[v], 1) << "value " << v;
}

TEST(HashTables, RowsHaveSixDecimalsWithinTheOpenUnitInterval) {
    for (int i = 0; i < 768; ++i) {
        const double v = Hash::hashpntf[i];
        EXPECT_GE(v, 0.001223) << i;
        EXPECT_LE(v, 0.999742) << i;
        const double micros = v * 1e6;
        // The product is rounded, hence the tolerance; a seventh decimal would be off by at least
        // 0.1.
        EXPECT_LT(std::fabs(micros - std::nearbyint(micros)), 1e-6) << i << ": " << v;
    }
}

TEST(HashTables, KeepTheFixedEntries) {
    const int head[16] = {162, 160, 25, 59, 248, 235, 170, 238, 243, 28, 103, 40, 29, 237, 0, 222};
    const int tail[16] = {240, 145, 255, 234, 84, 250, 102, 26, 69, 57, 207, 117, 164, 136, 251, 93};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Hash::hash[i], head[i]) << i;
        EXPECT_EQ(Hash::hash[240 + i], tail[i]) << 240 + i;
    }
    EXPECT_EQ(Hash::hash[118], 215);

    const struct {
        int row;
        double a, b, c;
    } rows[] = {{0, 0.536902, 0.020915, 0.501445},   {1, 0.216316, 0.517036, 0.822466},
                {93, 0.867126, 0.997157, 0.108149},  {162, 0.660611, 0.593507, 0.621118},
                {215, 0.540733, 0.1491, 0.423152},   {255, 0.71387, 0.555261, 0.951333}};
    // Exact equality works because equal decimal literals give equal doubles.
    for (const auto& r : rows) {
        EXPECT_EQ(Hash::hashpntf[3 * r.row], r.a) << r.row;
        EXPECT_EQ(Hash::hashpntf[3 * r.row + 1], r.b) << r.row;
        EXPECT_EQ(Hash::hashpntf[3 * r.row + 2], r.c) << r.row;
    }
}

TEST(HashLookup, ReadsOnlyTheLowEightBits) {
    EXPECT_EQ(Hash::FromValue(0), 0.660611);
    EXPECT_EQ(Hash::FromValue(255), 0.867126);
    EXPECT_EQ(Hash::FromValue(256), Hash::FromValue(0));
    // In two's complement -1 ends in eight one bits, so it reads entry 255; INT32_MIN ends in
    // eight zeros and reads entry 0.
    EXPECT_EQ(Hash::FromValue(-1), Hash::FromValue(255));
    EXPECT_EQ(Hash::FromValue(INT32_MIN), Hash::FromValue(0));
    EXPECT_EQ(Hash::FromValue(INT32_MAX), Hash::FromValue(255));

    double row[3];
    // Entry 118 holds 215, so row 215 is returned.
    Hash::FromValue(118, row);
    EXPECT_EQ(row[0], 0.540733);
    EXPECT_EQ(row[1], 0.1491);
    EXPECT_EQ(row[2], 0.423152);
    EXPECT_EQ(Hash::FromValue(118 + 256 * 7), row[0]);
}

}  // namespace
