// The forms the tool's readers take and refuse: numbers, colours, sizes,
// bounds, settings, views, windows and frames, each read by one parser that
// the command line and the preview server share; and what the record in an
// image makes of a text that holds control characters.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include "host/SameBits.h"
#include "tests/cli/Tool.h"
#include "tool/base/Errors.h"
#include "tool/render/Frames.h"
#include "tool/render/Region.h"
#include "tool/render/ViewText.h"
#include "tool/settings/Parse.h"
#include "tool/settings/Settings.h"

namespace {

namespace host = vexil::host;
using host::UsageError;
using vexil::test::Cli;
using vexil::test::Result;
using Words = std::vector<std::string>;

// Control characters at either end, inside, and DEL.
const std::string kDel = "\x7f";

// The message of the UsageError that reading throws, or nullopt when it reads.
template <typename Read>
std::optional<std::string> refusal(Read read) {
    // Only a UsageError counts as a refusal. An exception of another type passes through and fails
    // the test under gtest, so a reader that breaks in some other way is not mistaken for one that
    // refuses.
    try {
        read();
        // Returning normally gives nullopt, which stays distinct from a refusal whose message is
        // empty.
        return std::nullopt;
    } catch (const UsageError& error) {
        // The text is copied here because the exception object, and the buffer what() points into,
        // end with the handler.
        return std::string(error.what());
    }
}

// Each text goes through both overloads of readNumber, so a row shows where they part: "5." and
// "1e3" read as float but not as int, and 2147483648, one past the largest int, is refused as int
// yet read as a float.
TEST(Numbers, TheWholeTextIsOneNumberWithOneOptionalSign) {
    const float kInf = INFINITY;
    const struct {
        std::string text;
        // The least int is written as -2147483647 - 1 in its row because the literal 2147483648
        // does not fit an int, so negating it would give a wider type.
        std::optional<int> asInt;  // nullopt: refused
        // Expected floats are the nearest ones, not the exact decimal. Just below 2^31 floats lie
        // 128 apart, so 2147483647 rounds up to 2147483648, and -2147483649 rounds to -2147483648.
        // Rounding is accepted, while overflow as in 1e39 is refused.
        std::optional<float> asFloat;
    } cases[] = {
        {"5", 5, 5.0f},
        {"+5", 5, 5.0f},
        {"-5", -5, -5.0f},
        {"+0.5", std::nullopt, 0.5f},
        {".5", std::nullopt, 0.5f},
        {"5.", std::nullopt, 5.0f},
        {"1e3", std::nullopt, 1000.0f},
        {"2147483647", 2147483647, 2147483648.0f},
        {"-2147483648", -2147483647 - 1, -2147483648.0f},
        {"+inf", std::nullopt, kInf},
        {"-INF", std::nullopt, -kInf},
        {"infinity", std::nullopt, kInf},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"++5", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"-+5", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {"+-inf", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"5\n", std::nullopt, std::nullopt},
        {"5" + kDel, std::nullopt, std::nullopt},
        {kDel + "5", std::nullopt, std::nullopt},
        {"\x01" "5", std::nullopt, std::nullopt},
        {"5x", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"0x1p3", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"1_000", std::nullopt, std::nullopt},
        {"2147483648", std::nullopt, 2147483648.0f},
        {"+2147483648", std::nullopt, 2147483648.0f},
        {"-2147483649", std::nullopt, -2147483648.0f},
        {"1e39", std::nullopt, std::nullopt},  // beyond the largest float
        {"-1e39", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // No row expects 12345, so a reader that returns true without storing a number fails the
        // comparison below. What the variable holds after a refusal is not checked.
        int i = 12345;
        // One comparison covers both directions: a text that should be refused but reads, and one
        // that should read but is refused.
        EXPECT_EQ(host::readNumber(c.text, i), c.asInt.has_value());
        if (c.asInt) {
            EXPECT_EQ(i, *c.asInt);
        }
        float f = 12345.0f;
        EXPECT_EQ(host::readNumber(c.text, f), c.asFloat.has_value());
        if (c.asFloat) {
            // The comparison is exact, with no tolerance, and it works for the infinite rows too,
            // since an infinity equals itself.
            EXPECT_EQ(f, *c.asFloat);
        }
    }
    // NaN has its own loop because it compares unequal to itself: a row in the table would fail at
    // EXPECT_EQ even when the text was read correctly.
    float nan = 0;
    for (const char* text : {"nan", "-nan", "+nan", "NaN"}) {
        EXPECT_TRUE(host::readNumber(text, nan)) << text;
        EXPECT_TRUE(std::isnan(nan)) << text;
    }
}

// A pair of hex digits is a byte divided by 255, so 80 gives 128 / 255, and either case of digit
// works. The number form is not held to 0 to 1: -inf is read as a component. The refused rows
// include the hex lengths 3, 5, 7 and 8.
TEST(Colours, AreHashAndSixHexDigitsOrThreeNumbers) {
    const struct {
        std::string text;
        std::optional<OrzaPlugin::Color> colour;  // nullopt: refused
    } cases[] = {
        {"#ff8000", OrzaPlugin::Color{1.0f, 128 / 255.0f, 0.0f}},
        {"#FF8000", OrzaPlugin::Color{1.0f, 128 / 255.0f, 0.0f}},
        {"#0a0B0c", OrzaPlugin::Color{10 / 255.0f, 11 / 255.0f, 12 / 255.0f}},
        {"0.5,1,-0", OrzaPlugin::Color{0.5f, 1.0f, -0.0f}},
        {"+0.5,+1,-inf", OrzaPlugin::Color{0.5f, 1.0f, -INFINITY}},
        {"#f80", std::nullopt},       // #RGB
        {"#ff8000a", std::nullopt},   // #RRGGBBA
        {"#ff8000aa", std::nullopt},  // #RRGGBBAA
        {"#ff800", std::nullopt},
        {"#", std::nullopt},
        {"ff8000", std::nullopt},
        {"#gg8000", std::nullopt},
        {"#ff80g0", std::nullopt},
        {"#ff800g", std::nullopt},
        {"#ff 000", std::nullopt},
        {"#+f8000", std::nullopt},
        {"#-f8000", std::nullopt},
        {"#0x8000", std::nullopt},
        {"#ff80" + kDel + "0", std::nullopt},
        {"##ff8000", std::nullopt},
        {"+ff8000", std::nullopt},
        {"0ff8000", std::nullopt},
        {"#ff8000,0,0", std::nullopt},
        {"0.5,1", std::nullopt},
        {"0.5,1,0,1", std::nullopt},
        {"0.5,,1", std::nullopt},
        {",0.5,1", std::nullopt},
        {"0.5,1,0,", std::nullopt},
        {" 0.5,1,0", std::nullopt},
        {"0.5, 1,0", std::nullopt},
        {"0.5,1,0x", std::nullopt},
        {"0.5,1,+-1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // No row expects 7 in a component, so a component left unwritten shows up in the
        // comparison.
        OrzaPlugin::Color got{7, 7, 7};
        EXPECT_EQ(host::readColor(c.text, got), c.colour.has_value());
        if (c.colour) {
            // Plain == on floats takes 0 for -0 and so could not tell whether "0.5,1,-0" keeps the
            // sign of its last component.
            EXPECT_TRUE(host::sameBits(got, *c.colour)) << got.r << "," << got.g << "," << got.b;
        }
    }
}

// A single number gives a square, so "8" is 8 by 8, and a leading zero is harmless: "08x4" is 8 by
// 4. "0x8" is refused whether taken as hexadecimal or as width 0, since a side starts at 1.
TEST(Sizes, AreDigitsWithAnOptionalXAndHeight) {
    const struct {
        std::string text;
        // Zero can mark a refused row because no accepted size has a zero side.
        int width, height;  // 0: refused
    } cases[] = {
        {"8", 8, 8},       {"8x4", 8, 4},     {"08x4", 8, 4},  {"1x16384", 1, 16384},
        {"+8", 0, 0},      {"-8", 0, 0},      {"8x+4", 0, 0},  {"8x-4", 0, 0},
        {"8x", 0, 0},      {"x8", 0, 0},      {"x", 0, 0},     {"", 0, 0},
        {"8x4x2", 0, 0},   {"8X4", 0, 0},     {"8*4", 0, 0},   {" 8", 0, 0},
        {"8 ", 0, 0},      {"8 x4", 0, 0},    {"8.0", 0, 0},   {"8e1", 0, 0},
        {"0x8", 0, 0},     {"8" + kDel, 0, 0}, {"8\t", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        int w = -1, h = -1;
        // The lambda captures by reference, so a size that reads lands in w and h for the checks
        // below.
        const auto refused = refusal([&] { host::parseSize(c.text, w, h); });
        if (c.width == 0) {
            // An ASSERT, not an EXPECT, since the message is dereferenced next. It leaves the
            // whole test, so the remaining rows do not run after it fails.
            ASSERT_TRUE(refused.has_value());
            // A control character in the text stands escaped in the message.
            std::string shown = c.text;
            // The row holds the raw byte, while the message spells it out: "8" followed by DEL is
            // shown as 8\x7F. These two replacements cover the control characters used in this
            // table, both at the end of the text.
            if (shown.ends_with(kDel)) shown = shown.substr(0, shown.size() - 1) + "\\x7F";
            if (shown.ends_with("\t")) shown = shown.substr(0, shown.size() - 1) + "\\x09";
            EXPECT_EQ(*refused, "invalid size \"" + shown + "\"; expected W or WxH, each from 1 to 16384");
        } else {
            EXPECT_FALSE(refused.has_value()) << *refused;
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
}

// In these rows a text with fewer than three commas is told the form, and one with enough commas
// but a bad part is told about the number. An extra comma falls in the second group: "0,0,1,1,5"
// is answered with "expected a finite number". Equal edges come last, and "0,-0,1,0" is among them
// because -0 equals 0.
TEST(Bounds, AreFourFiniteNumbersAroundAnArea) {
    const struct {
        std::string text;
        const char* refusal;  // the message's end; null: read
    } cases[] = {
        {"0,0,1,1", nullptr},
        {"+0,-1.5,2e1,.5", nullptr},
        {"0,0,1", "expected X0,Y0,X1,Y1"},
        {"0,0,1,1,", "expected a finite number"},
        {"0,0,1,1,5", "expected a finite number"},
        {",0,1,1", "expected a finite number"},
        {"0,,1,1", "expected a finite number"},
        {"0,0,1,", "expected a finite number"},
        {"0 ,0,1,1", "expected a finite number"},
        {"0,0,1,1x", "expected a finite number"},
        {"0,0,1," + kDel, "expected a finite number"},
        {"-inf,0,1,1", "expected a finite number"},
        {"0,0,1,nan", "expected a finite number"},
        {"0,0,1e39,1", "expected a finite number"},
        {"", "expected X0,Y0,X1,Y1"},
        {"0,0,0,1", "have zero area; expected X0 != X1 and Y0 != Y1"},
        {"0,1,1,1", "have zero area; expected X0 != X1 and Y0 != Y1"},
        {"0,-0,1,0", "have zero area; expected X0 != X1 and Y0 != Y1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // The bounds read are dropped here, as the table checks acceptance and wording. The values
        // of one accepted text are checked after the loop.
        const auto refused = refusal([&] { host::parseBounds(c.text); });
        if (!c.refusal) {
            // The streamed *refused is evaluated only if the expectation fails, which is just when
            // there is a message to dereference.
            EXPECT_FALSE(refused.has_value()) << *refused;
        } else {
            ASSERT_TRUE(refused.has_value());
            EXPECT_TRUE(refused->ends_with(c.refusal)) << *refused;
        }
    }
    // A sign, a negative fraction, an exponent and a missing leading digit in one text. The four
    // results have exact binary forms, so they can be compared with ==.
    const host::Bounds b = host::parseBounds("+0,-1.5,2e1,.5");
    EXPECT_EQ(b.x0, 0.0);
    EXPECT_EQ(b.y0, -1.5);
    EXPECT_EQ(b.x1, 20.0);
    EXPECT_EQ(b.y1, 0.5);
}

host::ParameterInfo parameter(const char* name, int type, std::vector<host::Text> choices = {}) {
    // The choices decide how a string parameter reads: without them, as for Label below, any text
    // in the rows is taken, the empty one included; with them, as for Axis, the text must equal
    // one of the list.
    return {0, host::Text(name), type, std::move(choices)};
}

// Each type's forms, through the one reading that --set, a sweep's lists and
// the preview's set fields share.
TEST(Settings, ValuesReadByTheParametersType) {
    // The parameters are named variables because the rows hold references to them and need them
    // alive for the whole loop.
    const host::ParameterInfo flag = parameter("Invert", OrzaPlugin::TypeBool);
    const host::ParameterInfo count = parameter("Seed", OrzaPlugin::TypeInt);
    const host::ParameterInfo width = parameter("Line Width", OrzaPlugin::TypeFloat);
    const host::ParameterInfo colour = parameter("Fill Color", OrzaPlugin::TypeColor);
    const host::ParameterInfo axis = parameter("Axis", OrzaPlugin::TypeString, {"X", "Y", "Z"});
    const host::ParameterInfo label = parameter("Label", OrzaPlugin::TypeString);
    const host::ParameterInfo hidden = parameter("Hidden", OrzaPlugin::TypeNone);
    const struct {
        const host::ParameterInfo& parameter;
        std::string text;
        // The type of each literal picks the variant's alternative: true is a bool, 7 an int,
        // 0.25f a float. A row thus states the type that must come back as well as the value,
        // which is why the f and the Text(...) matter.
        std::optional<host::Value> value;  // nullopt: refused
    } cases[] = {
        {flag, "true", true},
        {flag, "TRUE", true},
        {flag, "Yes", true},
        {flag, "On", true},
        {flag, "1", true},
        {flag, "no", false},
        {flag, "0", false},
        {flag, "", std::nullopt},
        {flag, "2", std::nullopt},
        {flag, "y", std::nullopt},
        {flag, "truex", std::nullopt},
        {flag, " true", std::nullopt},
        {flag, "true" + kDel, std::nullopt},
        {count, "+7", 7},
        {count, "-7", -7},
        {count, "7.0", std::nullopt},
        {count, "7 ", std::nullopt},
        {count, "", std::nullopt},
        {count, "+-7", std::nullopt},
        {width, "+0.25", 0.25f},
        {width, "-1e3", -1000.0f},
        {width, "0.25f", std::nullopt},
        {width, "", std::nullopt},
        {colour, "#FF8000", OrzaPlugin::Color{1.0f, 128 / 255.0f, 0.0f}},
        {colour, "0.5,+1,-0", OrzaPlugin::Color{0.5f, 1.0f, -0.0f}},
        {colour, "#ff8000aa", std::nullopt},
        {colour, "", std::nullopt},
        {axis, "X", host::Text("X")},
        {axis, "x", std::nullopt},
        {axis, "X ", std::nullopt},
        {axis, "X" + kDel, std::nullopt},
        {axis, "", std::nullopt},
        {label, "", host::Text("")},
        {label, "a" + kDel + "b\x01", host::Text("a" + kDel + "b\x01")},
        {hidden, "1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.parameter.name + " = \"" + c.text + "\"");
        // Starts empty, so what is compared below can only come from parseValue.
        std::optional<host::Value> got;
        const auto refused = refusal([&] { got = host::parseValue(c.parameter, c.text); });
        if (!c.value) {
            EXPECT_TRUE(refused.has_value());
            continue;
        }
        ASSERT_FALSE(refused.has_value()) << *refused;
        // The alternatives must agree before the values are compared: std::get on the wrong one
        // throws std::bad_variant_access, and stopping here gives a clearer failure.
        ASSERT_EQ(got->index(), c.value->index());
        // Floats and colours are compared by sameBits, because == would accept 0 for the -0 in
        // "0.5,+1,-0". The other types have no such pair of equal but different values. For Label
        // the control characters must come back unchanged: reading does not escape them.
        if (const auto* f = std::get_if<float>(&*c.value))
            EXPECT_TRUE(host::sameBits(std::get<float>(*got), *f));
        else if (const auto* rgb = std::get_if<OrzaPlugin::Color>(&*c.value))
            EXPECT_TRUE(host::sameBits(std::get<OrzaPlugin::Color>(*got), *rgb));
        else
            EXPECT_TRUE(*got == *c.value);
    }
}

// A setting splits at its first equals sign, so "a=b=c" is the name a with the value "b=c". The
// name must not be empty but the value may be; whether an empty value is acceptable is left to
// parseValue, which takes it for a free text and refuses it for a number.
TEST(Settings, NameEqualsValueAndListsOfValues) {
    const struct {
        std::string setting;
        std::optional<std::pair<std::string, std::string>> split;
    } settings[] = {
        {"a=1", std::pair{"a", "1"}},     {"a=", std::pair{"a", ""}},
        {"a=b=c", std::pair{"a", "b=c"}}, {"Line Width=0.3", std::pair{"Line Width", "0.3"}},
        {"=1", std::nullopt},             {"=", std::nullopt},
        {"a", std::nullopt},              {"", std::nullopt},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE("\"" + s.setting + "\"");
        std::pair<std::string, std::string> got;
        const auto refused = refusal([&] { got = host::splitSetting(s.setting); });
        if (!s.split) {
            ASSERT_TRUE(refused.has_value());
            // The complete message is compared, so the setting must be quoted back exactly as it
            // was given.
            EXPECT_EQ(*refused, "invalid setting \"" + s.setting + "\"; expected NAME=VALUE");
        } else {
            EXPECT_FALSE(refused.has_value());
            EXPECT_EQ(got, *s.split);
        }
    }

    // In a list of colours the comma separates both the values and the parts of one value. An item
    // with # stands alone and numbers are taken in threes: "0,1,0,#00ff00,1,1,1" has seven items
    // and makes three values, while "0,1,0,1" leaves one number over and is refused. Other types
    // split at each comma.
    const host::ParameterInfo colour = parameter("Fill Color", OrzaPlugin::TypeColor);
    const host::ParameterInfo width = parameter("Line Width", OrzaPlugin::TypeFloat);
    const struct {
        const host::ParameterInfo& parameter;
        std::string list;
        std::optional<Words> values;
    } lists[] = {
        {colour, "#ff0000,0,1,0", Words{"#ff0000", "0,1,0"}},
        {colour, "0,1,0,#00ff00,1,1,1", Words{"0,1,0", "#00ff00", "1,1,1"}},
        {colour, "#ff0000", Words{"#ff0000"}},
        {colour, "0,1", std::nullopt},
        {colour, "#ff0000,0,1", std::nullopt},
        {colour, "0,1,0,1", std::nullopt},
        {colour, "", std::nullopt},
        {width, "0.1,,0.3", Words{"0.1", "", "0.3"}},  // the empty value is refused when it is read
        {width, "0.1", Words{"0.1"}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(*l.parameter.name + " = \"" + l.list + "\"");
        Words got;
        const auto refused = refusal([&] { got = host::splitValueList(l.parameter, l.list); });
        if (!l.values) {
            ASSERT_TRUE(refused.has_value());
            // The colour wording can be fixed here because the refused rows all use the colour
            // parameter.
            EXPECT_EQ(*refused, "invalid colour list \"" + l.list +
                                    "\"; expected #RRGGBB or R,G,B values, comma-separated");
        } else {
            EXPECT_FALSE(refused.has_value()) << *refused;
            EXPECT_EQ(got, *l.values);
        }
    }
}

// Scale is checked in two steps with different messages: "inf" is not finite and is quoted back,
// while "0" and "-1" are finite but not above 0 and get a message without the text. Slice stops
// after the first step, so negative values pass.
TEST(Views, SceneSliceAndScaleAsTheOptionsSpellThem) {
    const struct {
        const char* field;
        std::string text;
        const char* refusal;  // the message's start; null: read
    } cases[] = {
        {"scene", "plane", nullptr},
        {"scene", "sphere", nullptr},
        {"scene", "Plane", "invalid --scene \"Plane\"; expected plane or sphere"},
        {"scene", "sphere ", "invalid --scene \"sphere \"; expected plane or sphere"},
        {"scene", "", "invalid --scene \"\"; expected plane or sphere"},
        {"scene", "plane" + kDel, "invalid --scene"},
        {"slice", "+0.5", nullptr},
        {"slice", "-1e30", nullptr},
        {"slice", "inf", "invalid --slice \"inf\"; expected a finite number"},
        {"slice", "nan", "invalid --slice \"nan\"; expected a finite number"},
        {"slice", "", "invalid --slice \"\"; expected a finite number"},
        {"slice", "0.5 ", "invalid --slice \"0.5 \"; expected a finite number"},
        {"scale", "+2", nullptr},
        {"scale", "1e-45", nullptr},  // the least float above 0
        {"scale", "0", "invalid --scale; expected a finite number above 0"},
        {"scale", "-0", "invalid --scale; expected a finite number above 0"},
        {"scale", "-1", "invalid --scale; expected a finite number above 0"},
        {"scale", "inf", "invalid --scale \"inf\"; expected a finite number"},
        {"scale", "nan", "invalid --scale \"nan\"; expected a finite number"},
        {"scale", "", "invalid --scale \"\"; expected a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        // Each row changes one field of a fresh ViewText and leaves the others at their defaults,
        // so a refusal can be put down to that field. Any field name other than scene or slice
        // selects scale, which a new kind of row would have to account for.
        host::ViewText view;
        (std::string(c.field) == "scene" ? view.scene : std::string(c.field) == "slice" ? view.slice : view.scale) = c.text;
        host::RenderSettings read;
        const auto refused = refusal([&] { read = host::readView(view, 8); });
        if (!c.refusal) {
            EXPECT_FALSE(refused.has_value()) << *refused;
        } else {
            ASSERT_TRUE(refused.has_value());
            // Only the start is compared, which lets the row with DEL stop at "invalid --scene"
            // and leave the escaped spelling out.
            EXPECT_TRUE(refused->starts_with(c.refusal)) << *refused;
        }
    }
    // The three fields are set together to show that each reaches its own member of the settings.
    host::ViewText sphere;
    sphere.scene = "sphere";
    sphere.slice = "+0.5";
    sphere.scale = "1e-45";
    const host::RenderSettings read = host::readView(sphere, 8);
    EXPECT_EQ(read.scene, host::Scene::Sphere);
    EXPECT_EQ(read.slice, 0.5f);
    // 1e-45 rounds to the smallest subnormal float, about 1.4e-45, in both the reader and this
    // literal. Were it flushed to 0, readView would refuse it as not above 0.
    EXPECT_EQ(read.scale, 1e-45f);
    EXPECT_EQ(read.width, 8) << "no --size: the default side";
    // An untouched ViewText reads as the plane, whereas a scene set to the empty text is refused
    // in the table: a default and an empty value are not the same thing.
    EXPECT_EQ(host::readView(host::ViewText{}, 96).scene, host::Scene::Plane);
}

// Windows: digits only, no signs or spaces, every part given.
TEST(Windows, RegionGridAndTileForms) {
    // The windows are cut from an image of 40 by 30. A 2x2 grid has cells of 20 by 15 and tiles
    // count from 0, so tile 3 is the last, at 20,15. With no grid, "1/4" is the second of four
    // full-width strips: 30 / 4 = 7.5 is rounded down to row 7, and the strip ends at row 15,
    // which makes it 8 high.
    const struct {
        // The three texts are the region, the grid and the tile, in that order; an empty one
        // stands for an option that was not given.
        host::WindowText text;
        std::optional<host::PixelWindow> window;  // nullopt: refused
    } cases[] = {
        {{"0,0,40,30", "", ""}, host::PixelWindow{0, 0, 40, 30}},
        {{"03,4,5,6", "", ""}, host::PixelWindow{3, 4, 5, 6}},
        {{"+0,0,1,1", "", ""}, std::nullopt},
        {{"-0,0,1,1", "", ""}, std::nullopt},
        {{"0,0,+1,1", "", ""}, std::nullopt},
        {{" 0,0,1,1", "", ""}, std::nullopt},
        {{"0,0,1,1 ", "", ""}, std::nullopt},
        {{"0,0,1,1,", "", ""}, std::nullopt},
        {{"0,0,1", "", ""}, std::nullopt},
        {{"0,,1,1", "", ""}, std::nullopt},
        {{"0,0,1e1,1", "", ""}, std::nullopt},
        {{"0,0,0x1,1", "", ""}, std::nullopt},
        {{"0,0,1,1" + kDel, "", ""}, std::nullopt},
        {{"0,0,1.0,1", "", ""}, std::nullopt},
        {{"", "2x2", "3"}, host::PixelWindow{20, 15, 20, 15}},
        {{"", "2x2", "+3"}, std::nullopt},
        {{"", "2X2", "3"}, std::nullopt},
        {{"", "+2x2", "3"}, std::nullopt},
        {{"", "2x+2", "3"}, std::nullopt},
        {{"", "2x2x2", "3"}, std::nullopt},
        {{"", "2x", "0"}, std::nullopt},
        {{"", "x2", "0"}, std::nullopt},
        {{"", "0x2", "0"}, std::nullopt},
        {{"", "2x0", "0"}, std::nullopt},
        {{"", "2 x2", "0"}, std::nullopt},
        {{"", "2x2", "3 "}, std::nullopt},
        {{"", "2x2", "3" + kDel}, std::nullopt},
        {{"", "", "1/4"}, host::PixelWindow{0, 7, 40, 8}},
        {{"", "", "+1/4"}, std::nullopt},
        {{"", "", "1/+4"}, std::nullopt},
        {{"", "", "1/"}, std::nullopt},
        {{"", "", "/4"}, std::nullopt},
        {{"", "", "1/4/8"}, std::nullopt},
        {{"", "", " 1/4"}, std::nullopt},
        {{"", "", "1/4 "}, std::nullopt},
        {{"", "", "1/0"}, std::nullopt},
        {{"", "", "1.0/4"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--region \"" + c.text.region + "\" --grid \"" + c.text.grid + "\" --tile \"" + c.text.tile + "\"");
        // Starts empty, so the has_value check below also catches a call that neither refuses nor
        // chooses a window.
        std::optional<host::ChosenWindow> chosen;
        const auto refused = refusal([&] { chosen = host::chooseWindow(c.text, 40, 30); });
        if (!c.window) {
            EXPECT_TRUE(refused.has_value());
            continue;
        }
        ASSERT_FALSE(refused.has_value()) << *refused;
        ASSERT_TRUE(chosen.has_value());
        const host::PixelWindow& w = chosen->window;
        // Comparing vectors makes gtest print all four numbers of both windows on a mismatch. The
        // outer parentheses are needed: the preprocessor does not treat braces as grouping, and
        // would split the macro's arguments at the commas inside them.
        EXPECT_EQ((std::vector<int>{w.x, w.y, w.width, w.height}),
                  (std::vector<int>{c.window->x, c.window->y, c.window->width, c.window->height}));
    }
}

// The last frame is included when the step lands on it: "2-6:2" ends at 6, and "2-7:2" also ends
// at 6 because 8 would be past 7. A range may hold one frame, as "3-3" does, but may not run
// backwards. A range and a single frame together are refused even when the frame lies in the
// range, as 10 does in "0-10:5".
TEST(Frames, RangesStepsAndSingleFrames) {
    const struct {
        std::string frames, frame;
        // An empty vector is not a refusal: with neither option given the call succeeds and
        // chooses no frames.
        std::optional<std::vector<int>> chosen;  // nullopt: refused
    } cases[] = {
        {"0-3", "", std::vector<int>{0, 1, 2, 3}},
        {"2-6:2", "", std::vector<int>{2, 4, 6}},
        {"2-7:2", "", std::vector<int>{2, 4, 6}},
        {"3-3", "", std::vector<int>{3}},
        {"0-3:1", "", std::vector<int>{0, 1, 2, 3}},
        {"00-02", "", std::vector<int>{0, 1, 2}},
        {"0-10:5", "10", std::nullopt},  // both choose the frames: one of them
        {"", "7", std::vector<int>{7}},
        {"", "", std::vector<int>{}},
        {"+0-3", "", std::nullopt},
        {"0-+3", "", std::nullopt},
        {"0--3", "", std::nullopt},
        {"-3", "", std::nullopt},
        {"3", "", std::nullopt},
        {"0-", "", std::nullopt},
        {"-", "", std::nullopt},
        {"0-3:", "", std::nullopt},
        {"0-3:+1", "", std::nullopt},
        {"0-3:1:2", "", std::nullopt},
        {"0-3 ", "", std::nullopt},
        {" 0-3", "", std::nullopt},
        {"0-3" + kDel, "", std::nullopt},
        {"0-3:-1", "", std::nullopt},
        {"0-3:0", "", std::nullopt},
        {"4-3", "", std::nullopt},
        {"0.0-3", "", std::nullopt},
        {"", "+7", std::nullopt},
        {"", "7 ", std::nullopt},
        {"", "-1", std::nullopt},
        {"", "7" + kDel, std::nullopt},
        {"0-10:5", "3", std::nullopt},
        {"0-10:5", "15", std::nullopt},
        {"2-10:5", "0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--frames \"" + c.frames + "\" --frame \"" + c.frame + "\"");
        std::vector<int> chosen;
        // The braces fill the argument by position, the range first and the single frame second.
        const auto refused = refusal([&] { chosen = host::chooseFrames({c.frames, c.frame}); });
        if (!c.chosen) {
            EXPECT_TRUE(refused.has_value());
        } else {
            EXPECT_FALSE(refused.has_value()) << *refused;
            EXPECT_EQ(chosen, *c.chosen);
        }
    }
}

// The texts of a PNG's text chunks, by keyword, through libpng.
std::map<std::string, std::string> pngTexts(const std::string& path) {
    std::map<std::string, std::string> texts;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty map, so the caller's lookup yields an empty text
    // and its comparison fails there.
    if (!file) return texts;
    // With null handlers libpng uses its own: an error prints a message and jumps to the setjmp
    // point below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called and nonzero when libpng jumps back after an error. Both
    // ways lead to the cleanup below, so a damaged file still has its structures freed and its
    // handle closed.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // This reads the chunks before the image data, so a text chunk placed after the data would
        // not be found.
        png_read_info(png, info);
        png_textp text = nullptr;
        const int count = png_get_text(png, info, &text, nullptr);
        // libpng keeps the length of an iTXt text in itxt_length and that of the other text chunks
        // in text_length, so whichever is set is used. The texts belong to info and are copied
        // before it is destroyed. If a keyword occurs twice, the later text replaces the earlier.
        for (int k = 0; k < count; ++k) texts[text[k].key] = std::string(text[k].text, text[k].itxt_length ? text[k].itxt_length : text[k].text_length);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return texts;
}

std::string exrText(const std::string& path, const char* name) {
    // The constructor throws if the file cannot be opened or is not OpenEXR, which fails the
    // calling test.
    Imf::InputFile file(path.c_str());
    // The result is null both when the attribute is absent and when it has another type; the
    // marker returned then differs from an empty record. The attribute belongs to the file's
    // header, so its value is copied out before the file closes.
    const auto* a = file.header().findTypedAttribute<Imf::StringAttribute>(name);
    return a ? a->value() : "(none)";
}

// A text value with control characters, DEL, a line break, a backslash, a
// byte that is not UTF-8 and a character that is: the record holds it on one
// line of printable text, in PNG and OpenEXR alike, and --like makes the same
// file again from it.
TEST_F(Cli, TheRecordEscapesControlCharactersInAText) {
    // The literal is broken after \x01 because a hex escape takes in every hex digit that follows:
    // without the break, the c would become part of the escape. The g after \x80 needs no break,
    // as it is not a hex digit.
    const std::string value = "a" + kDel + "b\x01" "c\x1b[0m\td\ne\\f\r\x80g\xc3\xa9\x1f";
    // A line break becomes \n and a backslash is doubled; other control characters take \x and two
    // capital hex digits, the tab included, as \x09. The lone byte 80 is escaped as not being
    // UTF-8, while C3 A9, a complete character, stays as it is. The backslashes are doubled once
    // more here for the C++ literal.
    const std::string recorded = "Label=\"a\\x7Fb\\x01c\\x1B[0m\\x09d\\ne\\\\f\\x0D\\x80g\xc3\xa9\\x1F\"";
    for (const char* name : {"label.png", "label.exr"}) {
        SCOPED_TRACE(name);
        const Result r = run({"render", "--module", VEXIL_LABELLED_MODULE_PATH, "--set", "Label=" + value, "--size", "2",
                              "-o", file(name), "--quiet"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Looking up a missing keyword gives an empty text, so a PNG without the record fails the
        // comparison below instead of crashing.
        const std::string record = std::string(name).ends_with(".png") ? pngTexts(file(name))["vexil:parameters"]
                                                                        : exrText(file(name), "vexil:parameters");
        EXPECT_EQ(record, recorded);

        const std::string again = std::string("again.") + (std::string(name).ends_with(".png") ? "png" : "exr");
        // No --size or --set is given, so the size and the label must both come from the record.
        // That makes this a check that the escapes are undone exactly.
        const Result like = run({"render", "--module", VEXIL_LABELLED_MODULE_PATH, "--like", file(name), "-o",
                                 file(again), "--quiet"});
        ASSERT_EQ(like.status, 0) << like.err;
        // Equal bytes mean equal pixels and an equal record. EXPECT_TRUE around == keeps the
        // binary contents out of the failure message, where EXPECT_EQ would print them.
        EXPECT_TRUE(vexil::test::slurp(file(again)) == vexil::test::slurp(file(name)));
    }
    // A choice is one of the listed texts exactly: a control character makes it another.
    const Result choice = run({"render", "--set", "axis=X" + kDel, "-o", file("axis.png")});
    // A bad value ends the tool with status 2, and the message escapes the DEL as the record does.
    // The setting says "axis" while the message says "Axis", so the name was matched without
    // regard to case although the choice was not.
    EXPECT_EQ(choice.status, 2);
    EXPECT_EQ(choice.err, "vexil: invalid choice \"X\\x7F\" for \"Axis\"; expected one of \"X\", \"Y\", \"Z\"\n");
}

}  // namespace
