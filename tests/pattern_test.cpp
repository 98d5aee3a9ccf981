// Colours of the lines pattern, requested through the loaded module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "noise/Hash.h"
#include "tests/LoadedModule.h"

namespace {

using OrzaPlugin::Color;
using OrzaPlugin::Point;
using vexil::host::Text;
using vexil::host::TextureObject;

constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{1, 1, 1};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Defaults for the eleven parameters the cases vary. Line Color and Fill Color are absent, so the
// expected black lines and white gaps rest on the colours of a new texture.
struct Settings {
    float lineWidth = 0.1f;
    bool invert = false;
    bool randomScale = false;
    bool randomColor = false;
    Color randomFill{0, 0, 0};
    Text axis = "X";
    float turbulence = 0.0f;
    int octaves = 8;
    float omega = 0.15f;
    float variation = 1.5f;
    int seed = 118;
};

TextureObject textureWith(const Settings& s) {
    TextureObject t = vexil::test::newTexture();
    // Every field is written, even at its default, so a case does not depend on the module's own
    // start values. The chain stops at the first setter that declines.
    const bool all = t.setValue(5, s.lineWidth) && t.setValue(8, s.invert) && t.setValue(10, s.randomScale) &&
                     t.setValue(11, s.randomColor) && t.setValue(9, s.randomFill) && t.setValue(12, s.axis) &&
                     t.setValue(0, s.turbulence) && t.setValue(1, s.octaves) && t.setValue(2, s.omega) &&
                     t.setValue(3, s.variation) && t.setValue(4, s.seed);
    // Throwing keeps a half-configured texture from giving colours that look like a pattern error.
    if (!all) throw std::logic_error("a setter declined");
    return t;
}

// Stricter than ==: -0.0 and 0.0 differ here, while two NaNs with the same bits are equal.
bool sameBits(const Color& a, const Color& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string show(const Color& c) {
    // std::to_string prints six decimals, so two colours that fail the bit comparison can still
    // look alike in the message.
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
Settings with(void (*change)(Settings&)) {
    Settings s;
    change(s);
    return s;
}

// Narrowed from double once, as the comparison is bit for bit. With a white gap and a black random
// fill, the weight itself is the expected grey.
const float kGrey118 = static_cast<float>(0.540733);  // the weight of gap index 118, row 215

struct ColourCase {
    const char* what;
    Settings settings;
    Point position;
    Color expected;
};

// A line covers points closer than half the width to an integer. At width 0.1, 3.02 is 0.02 from 3
// and black, while 3.3 is 0.3 away and white. At width 1, 2.5 lies exactly at the half and stays
// white. At 3.0e9 floats are 256 apart, so the coordinate is a whole number and lies on a line,
// although it exceeds the int range.
const ColourCase kCases[] = {
    {"on line 3", {}, {3.02f, 0, 0}, kBlack},
    {"on line -1", {}, {-0.97f, 0, 0}, kBlack},
    {"in a gap", {}, {3.3f, 0, 0}, kWhite},
    {"a half-integer is never on a line", {}, {2.5f, 0, 0}, kWhite},
    {"only the axis coordinate counts", {}, {3.3f, 5.0f, -7.0f}, kWhite},
    {"width 1 is strict at the half", with([](Settings& s) { s.lineWidth = 1; }), {2.5f, 0, 0}, kWhite},
    {"width 1 covers the rest", with([](Settings& s) { s.lineWidth = 1; }), {2.49f, 0, 0}, kBlack},
    {"width 0 draws nothing", with([](Settings& s) { s.lineWidth = 0; }), {3.0f, 0, 0}, kWhite},
    {"width -1 draws nothing", with([](Settings& s) { s.lineWidth = -1; }), {3.0f, 0, 0}, kWhite},
    {"width NaN draws nothing", with([](Settings& s) { s.lineWidth = std::numeric_limits<float>::quiet_NaN(); }),
     {3.0f, 0, 0}, kWhite},
    {"inverted line", with([](Settings& s) { s.invert = true; }), {3.02f, 0, 0}, kWhite},
    {"inverted gap", with([](Settings& s) { s.invert = true; }), {3.3f, 0, 0}, kBlack},
    {"random scale narrows line 0", with([](Settings& s) { s.randomScale = true; }), {0.03f, 0, 0}, kBlack},
    {"random scale narrows line 0 (outside)", with([](Settings& s) { s.randomScale = true; }), {0.04f, 0, 0},
     kWhite},
    {"fixed width at 0.04", {}, {0.04f, 0, 0}, kBlack},
    {"random colour in gap 70..71", with([](Settings& s) { s.randomColor = true; }), {70.2f, 0, 0},
     {kGrey118, kGrey118, kGrey118}},
    {"random colour mid gap", with([](Settings& s) { s.randomColor = true; }), {70.5f, 0, 0},
     {kGrey118, kGrey118, kGrey118}},
    {"random colour late in gap", with([](Settings& s) { s.randomColor = true; }), {70.9f, 0, 0},
     {kGrey118, kGrey118, kGrey118}},
    {"random colour leaves lines alone", with([](Settings& s) { s.randomColor = true; }), {70.98f, 0, 0}, kBlack},
    {"random colour, inverted, blue fill",
     with([](Settings& s) {
         // Inverting makes the gap black, so only the random fill contributes, with the rest of
         // the weight: blue becomes 1 - 0.540733, about 0.459.
         s.randomColor = s.invert = true;
         s.randomFill = {0, 0, 1};
     }),
     {70.5f, 0, 0}, {0, 0, 1.0f - kGrey118}},
    {"axis Y, on line", with([](Settings& s) { s.axis = "Y"; }), {3.3f, 5.01f, 0}, kBlack},
    {"axis Y, in gap", with([](Settings& s) { s.axis = "Y"; }), {3.02f, 5.3f, 0}, kWhite},
    {"axis Z, on line", with([](Settings& s) { s.axis = "Z"; }), {3.3f, 0.3f, -1.02f}, kBlack},
    {"lower-case axis", with([](Settings& s) { s.axis = "x"; }), {3.02f, 0, 0}, kWhite},
    {"empty axis", with([](Settings& s) { s.axis = ""; }), {3.02f, 0, 0}, kWhite},
    {"two-letter axis", with([](Settings& s) { s.axis = "XY"; }), {3.02f, 0, 0}, kWhite},
    {"axis without text", with([](Settings& s) { s.axis = std::nullopt; }), {3.02f, 0, 0}, kWhite},
    {"unknown axis, inverted", with([](Settings& s) { s.axis = "W", s.invert = true; }), {3.3f, 0, 0}, kBlack},
    {"unknown axis ignores random colour",
     with([](Settings& s) {
         // An unknown axis gives the plain gap colour. If the random fill were mixed in, the
         // result would be about 0.77 instead of white.
         s.axis = "y";
         s.randomColor = true;
         s.randomFill = {0.5f, 0.5f, 0.5f};
     }),
     {3.3f, 0, 0}, kWhite},
    {"NaN lies on no line", {}, {kNaN, 0, 0}, kWhite},
    {"infinity lies on no line", {}, {-kInf, 0, 0}, kWhite},
    {"huge coordinate", {}, {3.0e9f, 0, 0}, kBlack},
    {"negative zero", {}, {-0.0f, 0, 0}, kBlack},
};

TEST(LinesPattern, ColourCases) {
    for (const ColourCase& c : kCases) {
        const TextureObject t = textureWith(c.settings);
        const Color got = t.colorAt(c.position);
        EXPECT_TRUE(sameBits(got, c.expected)) << c.what << ": got " << show(got) << ", want " << show(c.expected);
    }
}

TEST(LinesPattern, NonFiniteCoordinatesTakeTheWeightOfIndex47) {
    Settings s;
    s.randomColor = true;
    const TextureObject t = textureWith(s);
    // The expected weight comes from the hash itself, so this test pins the index chosen for NaN
    // and both infinities, not the value stored there.
    const float w = static_cast<float>(vexil::Hash::FromValue(47));
    for (float v : {kNaN, kInf, -kInf}) EXPECT_TRUE(sameBits(t.colorAt({v, 0, 0}), Color{w, w, w})) << v;
}

TEST(LinesPattern, RandomWidthsRepeatEvery256Lines) {
    Settings s;
    s.randomScale = true;
    // Half of 0.9 is 0.45, so without scaling all three offsets would lie on the line; how many
    // stay black tells the scaled widths apart.
    s.lineWidth = 0.9f;
    const TextureObject t = textureWith(s);
    // Starting at -300 makes some pairs cross zero, such as -300 and -44, where a remainder that
    // keeps its sign would pick different widths.
    for (int k = -300; k < 300; k += 7)
        for (float offset : {0.05f, 0.2f, 0.4f}) {
            const Color a = t.colorAt({static_cast<float>(k) + offset, 0, 0});
            const Color b = t.colorAt({static_cast<float>(k + 256) + offset, 0, 0});
            ASSERT_TRUE(sameBits(a, b)) << k << " + " << offset;
        }
    // Line -1 and line 255 have equal widths.
    for (float offset : {0.05f, 0.2f, 0.4f})
        EXPECT_TRUE(sameBits(t.colorAt({-1.0f + offset, 0, 0}), t.colorAt({255.0f + offset, 0, 0})));
}

TEST(LinesPattern, TurbulenceLetsTheOtherCoordinatesShiftTheLines) {
    Settings s;
    const TextureObject flat = textureWith(s);
    // Changing s now leaves flat as it is, because textureWith has already written the earlier
    // values into it.
    s.turbulence = 1.0f;
    const TextureObject turbulent = textureWith(s);
    int flatChanges = 0, turbulentChanges = 0;
    for (int i = 0; i < 200; ++i) {
        // Both points share x = 0.3, so any difference in colour comes from y and z. At i = 0 the
        // points coincide and add nothing to either count.
        const Point a{0.3f, 0.0f, 0.0f}, b{0.3f, 0.05f * i, -0.03f * i};
        flatChanges += !sameBits(flat.colorAt(a), flat.colorAt(b));
        turbulentChanges += !sameBits(turbulent.colorAt(a), turbulent.colorAt(b));
    }
    EXPECT_EQ(flatChanges, 0);
    EXPECT_GT(turbulentChanges, 0);
}

// The request writes exactly the three floats of the output colour and never the position.
TEST(LinesPattern, WritesOnlyTheOutputColour) {
    const TextureObject t = vexil::test::newTexture();
    Point position{3.02f, 1.0f, 2.0f};
    // The floats on both sides of the colour catch a write that runs past its three channels, and
    // the start value 7 shows that the colour was written at all.
    struct {
        float before;
        Color colour;
        float after;
    } out{-1.0f, {7, 7, 7}, -2.0f};
    // Only slots 2 and 3 have a role in the request. The others point at the start of out, so a
    // write through one of them would change before.
    void* words[6] = {&out, &out, &position, &out.colour, &out, &out};
    t.texture().askColor(words);
    EXPECT_TRUE(sameBits(out.colour, kBlack));
    EXPECT_EQ(out.before, -1.0f);
    EXPECT_EQ(out.after, -2.0f);
    EXPECT_EQ(position.x, 3.02f);
    EXPECT_EQ(words[0], &out);
    EXPECT_EQ(words[4], &out);
}

// The grid and configurations of tests/reference/pattern_reference.py, which
// models every operation independently; the checksums are its output.
std::uint64_t gridChecksum(const TextureObject& t) {
    // Each byte is folded in by xor and then a multiplication that wraps modulo 2^64, so the order
    // of points and bytes affects the result.
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 24; ++i) {
            // Computed in double and narrowed once, since other rounding could change the
            // checksum. The 0.013 * j term moves x off the integers and half-integers it would
            // otherwise hit in every row.
            const Point p{static_cast<float>(-6.0 + 0.5 * i + 0.013 * j), static_cast<float>(6.0 - 0.5 * j),
                          static_cast<float>(0.37 + 0.1 * i)};
            const Color c = t.colorAt(p);
            unsigned char bytes[12];
            // The bytes enter in memory order, so the checksums also depend on the byte order of
            // the target.
            std::memcpy(bytes, &c, sizeof bytes);
            for (unsigned char byte : bytes) h = (h ^ byte) * 0x100000001B3ull;
        }
    return h;
}

TEST(LinesPattern, MatchesTheIndependentModelBitForBit) {
    // The configurations go from the defaults to random widths and colours, to turbulence with
    // inversion on Y, and to changed noise parameters and seed on Z. Altering a value here or in
    // the Settings defaults calls for new checksums from the model.
    Settings random;
    random.randomScale = random.randomColor = true;
    random.randomFill = {0.2f, 0.4f, 1.0f};
    random.lineWidth = 0.6f;
    Settings bent;
    bent.turbulence = 0.7f;
    bent.octaves = 4;
    bent.invert = bent.randomColor = true;
    bent.axis = "Y";
    Settings wild;
    wild.turbulence = 2.5f;
    wild.octaves = 8;
    wild.omega = 0.6f;
    wild.variation = 2.0f;
    wild.seed = 7;
    wild.axis = "Z";
    wild.randomScale = true;
    wild.lineWidth = 0.3f;

    EXPECT_EQ(gridChecksum(textureWith({})), 0x167312C7D0F8D925ull);
    EXPECT_EQ(gridChecksum(textureWith(random)), 0x63C16E23DCD0C059ull);
    EXPECT_EQ(gridChecksum(textureWith(bent)), 0x6AD1B989AC11FC15ull);
    EXPECT_EQ(gridChecksum(textureWith(wild)), 0x539000E01E1FAA88ull);
}

TEST(LinesPattern, ConcurrentRequestsOnOneObjectGiveTheSingleThreadedColours) {
    Settings s;
    s.turbulence = 0.8f;
    s.randomColor = s.randomScale = true;
    s.randomFill = {0.1f, 0.9f, 0.3f};
    const TextureObject t = textureWith(s);
    constexpr int kSamples = 4000;
    const auto positionOf = [](int n) {
        return Point{0.37f * static_cast<float>(n % 97) - 9.0f, 0.11f * static_cast<float>(n % 13), 0.05f * n};
    };
    std::vector<Color> expected(kSamples);
    // The reference colours come from the same object before any thread starts, so a later
    // difference points to the concurrent requests.
    for (int n = 0; n < kSamples; ++n) expected[n] = t.colorAt(positionOf(n));

    constexpr int kThreads = 8;
    // Sized in full beforehand: each thread writes only its own row, so no vector grows and no
    // element is shared while the threads run.
    std::vector<std::vector<Color>> got(kThreads, std::vector<Color>(kSamples));
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while earlier threads are still running.
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 3; ++round)
                for (int n = 0; n < kSamples; ++n) {
                    // 7 shares no factor with 4000, so n * 7 reaches each sample once per round.
                    // Thread k starts 131 * k samples further on, which makes the threads ask for
                    // different positions at the same time.
                    const int m = (n * 7 + k * 131) % kSamples;  // each thread in its own order
                    got[k][m] = t.colorAt(positionOf(m));
                }
        });
    // Joining comes before the comparison, as reading got while a thread still writes would be a
    // data race.
    for (std::thread& thread : threads) thread.join();
    for (int k = 0; k < kThreads; ++k)
        for (int n = 0; n < kSamples; ++n) ASSERT_TRUE(sameBits(got[k][n], expected[n])) << k << " " << n;
}

}  // namespace
