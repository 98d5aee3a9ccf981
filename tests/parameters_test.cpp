// Parameters and groups as the host sees them: the base texture's "Noise"
// group in front, the lines texture's "Vexil Options" behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/LoadedModule.h"
#include "tests/TextureRecordAccess.h"

namespace {

using vexil::Perlin;
using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::host::Value;
using vexil::test::newTexture;

// Each index is checked through two routes, the parameter record and the description call. The
// last two rows, 13 and 4000000000, lie past the thirteen parameters and must answer with an empty
// name and type 3 instead of failing.
TEST(Parameters, NamesTypesAndChoicesByGlobalIndex) {
    const TextureObject texture = newTexture();
    const struct {
        unsigned int index;
        const char* name;
        int type;
    } expected[] = {{0, "Turbulence", 3},   {1, "Octaves", 2},       {2, "Omega", 3},       {3, "Variation", 3},
                    {4, "Seed", 2},         {5, "Line Width", 3},    {6, "Line Color", 6},  {7, "Fill Color", 6},
                    {8, "Invert", 1},       {9, "Random Fill", 6},   {10, "Random Scale", 1}, {11, "Random Color", 1},
                    {12, "Axis", 4},        {13, "", 3},             {4000000000u, "", 3}};
    EXPECT_EQ(texture.parameterCount(), 13u);
    for (const auto& e : expected) {
        const auto info = texture.parameter(e.index);
        EXPECT_EQ(info.name, Text(e.name)) << e.index;
        EXPECT_EQ(info.type, e.type) << e.index;
        EXPECT_EQ(texture.take(texture.object().getParameterDescription(e.index)), Text(e.name)) << e.index;
        // Only Axis carries a choice list, so a list that turns up at another index fails here.
        if (e.index != 12) {
            EXPECT_TRUE(info.choices.empty()) << e.index;
        }
    }
    EXPECT_EQ(texture.parameter(12).choices, (std::vector<Text>{"X", "Y", "Z"}));
}

TEST(Parameters, GroupsPlaceTheSubGroupBehindNoise) {
    const TextureObject texture = newTexture();
    const OrzaPlugin::Object& o = texture.object();
    EXPECT_EQ(o.getGroups(), 2u);
    EXPECT_EQ(texture.take(o.getGroupName(0)), Text("Noise"));
    EXPECT_EQ(texture.take(o.getGroupName(1)), Text("Vexil Options"));
    EXPECT_EQ(texture.take(o.getGroupName(2)), Text(""));
    EXPECT_EQ(o.getGroupItems(0), 5u);
    EXPECT_EQ(o.getGroupItems(1), 8u);
    // A group index past the end is handled differently by each call: the name comes back empty,
    // but the item count is that of group 1.
    EXPECT_EQ(o.getGroupItems(2), 8u);
    EXPECT_EQ(o.getGroupItem(0, 7), 7) << "group 0 has no range check";
    // Items of group 1 are global indices: item 0 maps to 5, the first index behind the five of
    // Noise, and item 7 maps to 12, Axis.
    for (unsigned int i = 0; i < 8; ++i) EXPECT_EQ(o.getGroupItem(1, i), static_cast<int>(i) + 5);
}

// Each typed getter answers for its own indices only and leaves the
// out-argument alone otherwise; each setter likewise.
TEST(Parameters, TypedAccessAcceptsOnlyMatchingIndexAndType) {
    TextureObject texture = newTexture();
    OrzaPlugin::Object& o = texture.object();
    // The five lists split indices 0 to 12 without overlap, so an added or moved parameter must
    // enter exactly one of them.
    const unsigned int kBool[] = {8, 10, 11}, kInt[] = {1, 4}, kFloat[] = {0, 2, 3, 5}, kColor[] = {6, 7, 9},
                       kString[] = {12};
    // The array is taken by reference to keep its length; std::begin and std::end do not accept a
    // decayed pointer.
    const auto in = [](unsigned int i, auto& set) { return std::find(std::begin(set), std::end(set), i) != std::end(set); };
    // 13 is the first index past the end, and the last value would turn into -1 if it were
    // converted to a signed int.
    for (unsigned int i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 99u, 0xFFFFFFFFu}) {
        // The start values are set anew on each pass, so a value accepted at one index cannot hide
        // a stray write at the next.
        bool b = true;
        int n = -7;
        float f = -7.0f;
        OrzaPlugin::Color c{-7, -7, -7};
        OrzaPlugin::String s;
        EXPECT_EQ(o.getParameterValue(i, b), in(i, kBool)) << i;
        EXPECT_EQ(o.getParameterValue(i, n), in(i, kInt)) << i;
        EXPECT_EQ(o.getParameterValue(i, f), in(i, kFloat)) << i;
        EXPECT_EQ(o.getParameterValue(i, c), in(i, kColor)) << i;
        EXPECT_EQ(o.getParameterValue(i, s), in(i, kString)) << i;
        // This runs on each pass, also where the string getter declined and s is still as
        // constructed.
        o.deallocate(s);
        // A declining getter leaves its out-argument untouched.
        EXPECT_TRUE(in(i, kInt) || n == -7) << i;
        // Read it as an implication: at index 6 the float getter declines, so f must still be -7;
        // at index 5 it accepts, and the value itself goes unchecked.
        EXPECT_TRUE(in(i, kFloat) || f == -7.0f) << i;
        EXPECT_TRUE(in(i, kColor) || c.r == -7.0f) << i;
        EXPECT_TRUE(in(i, kBool) || b) << i;
    }
    for (unsigned int i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u}) {
        // A new texture per index keeps the writes accepted at one index from affecting the next;
        // the five setters of one pass share it.
        TextureObject t = newTexture();
        OrzaPlugin::Object& w = t.object();
        EXPECT_EQ(w.setParameterValue(i, true), in(i, kBool)) << i;
        EXPECT_EQ(w.setParameterValue(i, 3), in(i, kInt)) << i;
        EXPECT_EQ(w.setParameterValue(i, 0.5f), in(i, kFloat)) << i;
        EXPECT_EQ(w.setParameterValue(i, OrzaPlugin::Color{0.5f, 0.5f, 0.5f}), in(i, kColor)) << i;
        EXPECT_EQ(w.setParameterValue(i, OrzaPlugin::String("Y")), in(i, kString)) << i;
    }
}

TEST(Parameters, SettersStoreAnyValueUnchanged) {
    TextureObject texture = newTexture();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (unsigned int i : {0u, 2u, 3u, 5u})
        for (float v : {-1.0f, 0.0f, -0.0f, 1e30f, -std::numeric_limits<float>::infinity(), kNaN}) {
            ASSERT_TRUE(texture.setValue(i, v));
            const float back = std::get<float>(*texture.value(i));
            // Bytes are compared because == would reject a correctly stored NaN and would accept
            // 0.0 in place of -0.0.
            EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << i << " " << v;
        }
    // Octaves takes negative counts and both int limits, so code that reads it cannot rely on a
    // positive number.
    for (int v : {-5, 0, INT32_MIN, INT32_MAX}) {
        ASSERT_TRUE(texture.setValue(1, v));
        EXPECT_EQ(texture.value(1), Value(v));
    }
    // With clamping to 0..1 the first two channels would come back as 1 and 0.
    ASSERT_TRUE(texture.setValue(6, OrzaPlugin::Color{2.0f, -1.0f, 0.5f}));
    const auto c = std::get<OrzaPlugin::Color>(*texture.value(6));
    EXPECT_EQ(c.r, 2.0f);
    EXPECT_EQ(c.g, -1.0f);
    EXPECT_EQ(c.b, 0.5f);
    ASSERT_TRUE(texture.setValue(8, true));
    EXPECT_EQ(texture.value(8), Value(true));
}

TEST(Parameters, AxisTakesAnyTextOrNoneAndKeepsItsChoices) {
    TextureObject texture = newTexture();
    // Text() holds no string at all and is unequal to Text(""), so the getter must report the
    // absence and not an empty text.
    for (const Text& axis : {Text("W"), Text("x"), Text(""), Text("XY"), Text()}) {
        ASSERT_TRUE(texture.setValue(12, axis));
        EXPECT_EQ(texture.value(12), Value(axis));
        // The choices are only an offer to the host: storing "W" neither fails nor changes the
        // list.
        EXPECT_EQ(texture.parameter(12).choices, (std::vector<Text>{"X", "Y", "Z"}));
    }
}

TEST(Parameters, AxisGetterReplacesTheTextTheHostPassesIn) {
    const TextureObject texture = newTexture();
    const OrzaPlugin::Object& o = texture.object();
    // Starting from a filled string shows that the getter overwrites an earlier text; "X" is the
    // axis of a new texture.
    OrzaPlugin::String out = o.getLabel();  // a text this module allocated
    ASSERT_TRUE(o.getParameterValue(12, out));
    EXPECT_STREQ(out.get(), "X");
    o.deallocate(out);
}

TEST(Seed, SettingItRederivesTheCoefficientsAndCopiesKeepThem) {
    LinesTexture texture;
    // Taken by value, because the comparison with seed 374 further down needs the coefficients
    // from before the seed changed.
    const Perlin defaults = TextureRecordAccess::coefficients(texture);
    EXPECT_EQ(defaults.k0, 5866u);
    EXPECT_EQ(defaults.k1, 248950u);
    EXPECT_EQ(defaults.k2, 1423152000u);

    ASSERT_TRUE(texture.setParameterValue(BaseTexture::kSeed, 5));
    const Perlin five = Perlin::FromSeed(5);
    EXPECT_EQ(std::memcmp(&TextureRecordAccess::coefficients(texture), &five, sizeof five), 0);
    OrzaPlugin::Object* copy = texture.makeCopy();
    int seed = 0;
    ASSERT_TRUE(copy->getParameterValue(BaseTexture::kSeed, seed));
    EXPECT_EQ(seed, 5);
    // The downcast is unchecked and holds because the copied object derives from BaseTexture. The
    // coefficients are copied out before the object is released.
    const Perlin copied = TextureRecordAccess::coefficients(static_cast<const BaseTexture&>(*copy));
    EXPECT_EQ(std::memcmp(&copied, &five, sizeof five), 0);
    copy->deallocate(copy);

    // 374 is 256 + 118, so after seed 5 it must bring back exactly the coefficients of the default
    // seed.
    ASSERT_TRUE(texture.setParameterValue(BaseTexture::kSeed, 374));
    const Perlin p374 = TextureRecordAccess::coefficients(texture);
    EXPECT_EQ(std::memcmp(&p374, &defaults, sizeof p374), 0) << "374 and 118 share their low 8 bits";
    // Storing the seed already in place still counts as accepted.
    ASSERT_TRUE(texture.setParameterValue(BaseTexture::kSeed, 374));
}

// A base texture alone, and a subclass that hides omega.
struct OmegaHidden : BaseTexture {
    // Overriding this one hook changes the type reported for Omega, not its storage.
    bool repressOmega() const override { return true; }
};

TEST(BaseTextureAlone, AnswersWithTheBaseDefaults) {
    const BaseTexture base;
    EXPECT_EQ(base.getParameters(), 5u);
    EXPECT_EQ(base.getGroups(), 1u);
    EXPECT_EQ(base.getGroupItems(0), 5u);
    // Past its end the base answers "NA", where the lines texture answers with an empty name.
    OrzaPlugin::String name = base.getParameterName(5);
    EXPECT_STREQ(name.get(), "NA");
    EXPECT_EQ(base.getParameterType(5), 3);
    float f = 0;
    EXPECT_FALSE(base.getParameterValue(5, f));
    OrzaPlugin::String group = base.getGroupName(1);
    EXPECT_STREQ(group.get(), "");
    OrzaPlugin::String label = base.getLabel();
    EXPECT_STREQ(label.get(), "Base Texture");
    OrzaPlugin::String description = base.getDescription();
    EXPECT_STREQ(description.get(), "Base Sorvane texture for Orza");
    // The offset of 5 applies even without a second group: item 3 gives 3 + 5 = 8.
    EXPECT_EQ(base.getGroupItem(1, 3), 8);

    // askColor leaves the host's colour alone.
    OrzaPlugin::Point p{0, 0, 0};
    OrzaPlugin::Color c{0.25f, 0.5f, 0.75f};
    // Slot 2 carries the position and slot 3 the output colour; the first two are null, so
    // askColor must not read through them.
    void* context[4] = {nullptr, nullptr, &p, &c};
    base.askColor(context);
    EXPECT_EQ(c.g, 0.5f);
}

TEST(BaseTextureAlone, CopyOfALinesTextureThroughTheBaseIsABaseTexture) {
    LinesTexture lines;
    lines.setParameterValue(BaseTexture::kOctaves, 3);
    lines.setParameterValue(BaseTexture::kSeed, 9);
    // The qualified call bypasses virtual dispatch, so the result has the base's 5 parameters, not
    // the 13 of the lines texture.
    OrzaPlugin::Object* copy = lines.BaseTexture::makeCopy();
    EXPECT_EQ(copy->getParameters(), 5u);
    OrzaPlugin::String label = copy->getLabel();
    EXPECT_STREQ(label.get(), "Base Texture");
    int octaves = 0, seed = 0;
    ASSERT_TRUE(copy->getParameterValue(BaseTexture::kOctaves, octaves));
    ASSERT_TRUE(copy->getParameterValue(BaseTexture::kSeed, seed));
    EXPECT_EQ(octaves, 3);
    EXPECT_EQ(seed, 9);
    const Perlin p = TextureRecordAccess::coefficients(static_cast<const BaseTexture&>(*copy));
    EXPECT_EQ(std::memcmp(&p, &TextureRecordAccess::coefficients(lines), sizeof p), 0);
    delete copy;
}

TEST(BaseTextureAlone, RepressedParametersAreHiddenButStillReadable) {
    OmegaHidden t;
    // Hiding means reporting type 0 in place of 3; the name, getter and setter at the same index
    // keep working.
    EXPECT_EQ(t.getParameterType(2), 0);
    EXPECT_EQ(t.getParameterType(0), 3);
    float f = 0;
    ASSERT_TRUE(t.getParameterValue(2, f));
    EXPECT_EQ(f, 0.15f);
    ASSERT_TRUE(t.setParameterValue(2, 0.5f));
    ASSERT_TRUE(t.getParameterValue(2, f));
    EXPECT_EQ(f, 0.5f);
    OrzaPlugin::String name = t.getParameterName(2);
    EXPECT_STREQ(name.get(), "Omega");
}

}  // namespace
