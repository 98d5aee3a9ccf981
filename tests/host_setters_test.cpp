// The interface's non-virtual setters, called as hosts call them: on a loaded
// module's object through OrzaPlugin::Object and Texture, and on a texture of
// the family itself, whose overrides would otherwise hide them. Each value
// must reach the setter of the type it means and read back as given.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/LoadedModule.h"
#include "textures/LinesTexture.h"

namespace {

using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::host::Value;
using vexil::test::newTexture;

constexpr unsigned int kSeed = 4, kLineWidth = 5, kInvert = 8, kAxis = 12;

TEST(HostSetters, TextsAsCharPointersAndStdStringsReachTheStringSetter) {
    TextureObject texture = newTexture();
    OrzaPlugin::Object& object = texture.object();
    OrzaPlugin::Texture& asTexture = texture.texture();
    const char* pointer = "Z";
    char buffer[] = "X";
    const std::string hostText = "Y";

    EXPECT_TRUE(object.setParameterValue(kAxis, "Y"));
    EXPECT_EQ(texture.value(kAxis), Value(Text("Y")));
    EXPECT_TRUE(asTexture.setParameterValue(kAxis, pointer));
    EXPECT_EQ(texture.value(kAxis), Value(Text("Z")));
    EXPECT_TRUE(object.setParameterValue(kAxis, buffer));
    EXPECT_EQ(texture.value(kAxis), Value(Text("X")));
    EXPECT_TRUE(asTexture.setParameterValue(kAxis, hostText));
    EXPECT_EQ(texture.value(kAxis), Value(Text("Y")));
    // A null pointer is a String without text, not false.
    EXPECT_TRUE(object.setParameterValue(kAxis, static_cast<const char*>(nullptr)));
    EXPECT_EQ(texture.value(kAxis), Value(Text()));
    EXPECT_TRUE(object.setParameterValue(kAxis, nullptr));
    EXPECT_EQ(texture.value(kAxis), Value(Text()));

    // A text never reaches the bool setter: a bool parameter declines it and keeps its value.
    EXPECT_FALSE(object.setParameterValue(kInvert, "true"));
    EXPECT_FALSE(object.setParameterValue(kInvert, std::string("true")));
    EXPECT_EQ(texture.value(kInvert), Value(false));
}

TEST(HostSetters, DoublesReachTheFloatSetterRoundedToFloat) {
    TextureObject texture = newTexture();
    OrzaPlugin::Object& object = texture.object();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double given;
        float stored;
    } cases[] = {{0.25, 0.25f}, {0.1, 0.1f}, {1.0 / 3.0, 1.0f / 3.0f}, {-2.5, -2.5f}, {1e-40, 1e-40f}, {inf, INFINITY}};
    for (const auto& c : cases) {
        EXPECT_TRUE(object.setParameterValue(kLineWidth, c.given)) << c.given;
        EXPECT_EQ(texture.value(kLineWidth), Value(c.stored)) << c.given;
    }
    EXPECT_TRUE(texture.texture().setParameterValue(kLineWidth, -0.0));
    float width = 1.0f;
    ASSERT_TRUE(object.getParameterValue(kLineWidth, width));
    EXPECT_TRUE(width == 0.0f && std::signbit(width));
    EXPECT_TRUE(object.setParameterValue(kLineWidth, std::nan("")));
    ASSERT_TRUE(object.getParameterValue(kLineWidth, width));
    EXPECT_TRUE(std::isnan(width));

    // A double is a float value, not an int one: an int parameter declines it.
    EXPECT_FALSE(object.setParameterValue(kSeed, 7.0));
    EXPECT_EQ(texture.value(kSeed), Value(118));
}

TEST(HostSetters, OtherIntegersReachTheIntSetterWhenIntHoldsThem) {
    TextureObject texture = newTexture();
    OrzaPlugin::Object& object = texture.object();
    EXPECT_TRUE(object.setParameterValue(kSeed, 3u));
    EXPECT_EQ(texture.value(kSeed), Value(3));
    EXPECT_TRUE(object.setParameterValue(kSeed, 4L));
    EXPECT_EQ(texture.value(kSeed), Value(4));
    EXPECT_TRUE(object.setParameterValue(kSeed, -5LL));
    EXPECT_EQ(texture.value(kSeed), Value(-5));
    EXPECT_TRUE(object.setParameterValue(kSeed, std::size_t{6}));
    EXPECT_EQ(texture.value(kSeed), Value(6));
    EXPECT_TRUE(object.setParameterValue(kSeed, static_cast<short>(-7)));
    EXPECT_EQ(texture.value(kSeed), Value(-7));
    EXPECT_TRUE(object.setParameterValue(kSeed, std::uint8_t{255}));
    EXPECT_EQ(texture.value(kSeed), Value(255));
    EXPECT_TRUE(object.setParameterValue(kSeed, static_cast<long long>(INT_MIN)));
    EXPECT_EQ(texture.value(kSeed), Value(INT_MIN));
    EXPECT_TRUE(object.setParameterValue(kSeed, static_cast<unsigned int>(INT_MAX)));
    EXPECT_EQ(texture.value(kSeed), Value(INT_MAX));

    // Values int cannot hold are refused before they reach the object, which keeps its value.
    EXPECT_FALSE(object.setParameterValue(kSeed, static_cast<unsigned int>(INT_MAX) + 1u));
    EXPECT_FALSE(object.setParameterValue(kSeed, 4000000000u));
    EXPECT_FALSE(object.setParameterValue(kSeed, static_cast<long long>(INT_MIN) - 1));
    EXPECT_FALSE(object.setParameterValue(kSeed, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(texture.value(kSeed), Value(INT_MAX));

    // An integer is an int value: a float parameter declines it, as it declines an int.
    EXPECT_FALSE(object.setParameterValue(kLineWidth, 1u));
    EXPECT_EQ(texture.value(kLineWidth), Value(0.1f));
}

TEST(HostSetters, ATextureOfTheFamilyOffersThemToo) {
    LinesTexture lines;
    OrzaPlugin::String axis;
    float width = 0.0f;
    int seed = 0;
    EXPECT_TRUE(lines.setParameterValue(kAxis, "Z"));
    ASSERT_TRUE(lines.getParameterValue(kAxis, axis));
    EXPECT_STREQ(axis.get(), "Z");
    EXPECT_TRUE(lines.setParameterValue(kLineWidth, 0.25));
    ASSERT_TRUE(lines.getParameterValue(kLineWidth, width));
    EXPECT_EQ(width, 0.25f);
    EXPECT_TRUE(lines.setParameterValue(kSeed, 9u));
    ASSERT_TRUE(lines.getParameterValue(kSeed, seed));
    EXPECT_EQ(seed, 9);
}

}  // namespace
