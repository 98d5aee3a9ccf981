#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "textures/LinesTexture.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "noise/Conversions.h"
#include "noise/Hash.h"
#include "textures/NearestLine.h"

// The "Vexil Options" sub-group, local indices 0 to 7.
struct LinesTextureParameters {
    static constexpr const char* kAxisChoices[] = {"X", "Y", "Z"};

    using Row = vexil::ParameterRow<LinesTexture>;
    static constexpr Row kRows[] = {
        {.name = "Line Width", .field = &LinesTexture::lineWidth, .value = 0.1f},
        {.name = "Line Color", .field = &LinesTexture::lineColor, .value = OrzaPlugin::Color{0.0f, 0.0f, 0.0f}},
        {.name = "Fill Color", .field = &LinesTexture::fillColor, .value = OrzaPlugin::Color{1.0f, 1.0f, 1.0f}},
        {.name = "Invert", .field = &LinesTexture::invert, .value = false},
        {.name = "Random Fill", .field = &LinesTexture::randomFillColor, .value = OrzaPlugin::Color{0.0f, 0.0f, 0.0f}},
        {.name = "Random Scale", .field = &LinesTexture::randomScale, .value = false},
        {.name = "Random Color", .field = &LinesTexture::randomColor, .value = false},
        // Any text is stored; the choices are what a host offers.
        {.name = "Axis", .field = &LinesTexture::axis, .value = "X", .choices = kAxisChoices,
         .choiceList = &LinesTexture::axisValues},
    };
    static constexpr vexil::ParameterTable<LinesTexture> kTable{"Vexil Options", kRows};
};

namespace {

using Parameters = LinesTextureParameters;
static_assert(Parameters::kTable.size() == LinesTexture::kParameters && Parameters::kTable.consistent());
static_assert(Parameters::kTable.at(LinesTexture::kLineWidth, "Line Width") &&
              Parameters::kTable.at(LinesTexture::kLineColor, "Line Color") &&
              Parameters::kTable.at(LinesTexture::kFillColor, "Fill Color") &&
              Parameters::kTable.at(LinesTexture::kInvert, "Invert") &&
              Parameters::kTable.at(LinesTexture::kRandomFill, "Random Fill") &&
              Parameters::kTable.at(LinesTexture::kRandomScale, "Random Scale") &&
              Parameters::kTable.at(LinesTexture::kRandomColor, "Random Color") &&
              Parameters::kTable.at(LinesTexture::kAxis, "Axis"));

// Writes to c the coordinate of q that the axis text names exactly ("X", "Y"
// or "Z") and answers true, or answers false when it names none. An axis
// without text names none either, so it paints the gap colour everywhere, like
// any other unknown axis.
inline bool axisCoordinate(const char* axis, const OrzaPlugin::Point& q, float& c) noexcept {
    if (!axis) [[unlikely]]
        return false;
    const unsigned int letter = static_cast<unsigned char>(axis[0]) - static_cast<unsigned char>('X');
    if (letter > 2 || axis[1] != '\0') [[unlikely]]
        return false;
    c = letter == 0 ? q.x : letter == 1 ? q.y : q.z;
    return true;
}

}  // namespace

LinesTexture::LinesTexture() { Parameters::kTable.applyDefaults(*this); }

OrzaPlugin::Object* LinesTexture::makeCopy() const { return new LinesTexture(*this); }

OrzaPlugin::String LinesTexture::getLabel() const { return "Vexil Texture"; }
OrzaPlugin::String LinesTexture::getVersion() const { return "1.0"; }
OrzaPlugin::String LinesTexture::getDescription() const { return "Lines procedural texture for Orza"; }

// The colour of the pattern at the displaced point q.
inline OrzaPlugin::Color LinesTexture::colorAt(const OrzaPlugin::Point& q) const noexcept {
    using vexil::Hash;
    // Line test along the axis; an axis that names no coordinate has no lines.
    float c = 0.0f;
    const bool hasLines = axisCoordinate(axis.get(), q, c);
    bool onLine = false;
    if (hasLines) [[likely]] {
        float halfWidth = 0.5f * lineWidth;
        if (randomScale) halfWidth = vexil::narrowToFloat(Hash::FromValue(vexil::nearestLineIndex(c))) * halfWidth;
        onLine = halfWidth > vexil::distanceToNearestLine(c);  // |c - round(c)|; strict, false for NaN
    }

    // The line colour on a line, the fill colour in a gap, each the other way
    // round when inverted.
    const OrzaPlugin::Color& plain = *vexil::choosePointer(onLine != invert, &lineColor, &fillColor);
    if (!randomColor) [[likely]]
        return plain;
    if (onLine) return plain;

    // A gap blended towards the random fill by the weight of the gap: every c
    // in [j, j + 1) rounds c + 0.5 to j + 1, so the whole gap shares one weight.
    // Without a line the weight is 1.
    float weight = 1.0f;
    if (hasLines) {
        constexpr std::uint32_t kGapHashOffset = 47u;  // else a gap's weight would be the width of the line above it
        const std::uint32_t gap = static_cast<std::uint32_t>(vexil::nearestLineIndex(c + 0.5f)) + kGapHashOffset;
        weight = vexil::narrowToFloat(Hash::FromValue(static_cast<int>(gap)));
    }
    const float t = clamp(weight);
    const float s = 1.0f - t;
    return {t * plain.r + s * randomFillColor.r, t * plain.g + s * randomFillColor.g,
            t * plain.b + s * randomFillColor.b};
}

void LinesTexture::askColor(void* context) const {
    // The common path, without turbulence, is a leaf: it makes no call and so
    // needs no frame; turbulence goes through a tail call.
    if (turbulence != 0.0f) [[unlikely]]
        return askColorDisplaced(context);
    SetOutputColor(context, colorAt(GetPosition(context)));
}

void LinesTexture::askColorDisplaced(void* context) const noexcept {
    SetOutputColor(context, colorAt(turbulent(GetPosition(context))));
}

unsigned int LinesTexture::subGroupCount() const { return 1; }
OrzaPlugin::String LinesTexture::subGroupName(unsigned int g) const { return g == 0 ? Parameters::kTable.group() : ""; }
unsigned int LinesTexture::subGroupItems(unsigned int) const { return Parameters::kTable.size(); }
unsigned int LinesTexture::subGroupItem(unsigned int, unsigned int i) const { return i; }
unsigned int LinesTexture::subGroupParameters() const { return Parameters::kTable.size(); }

OrzaPlugin::String LinesTexture::subGroupParameterName(unsigned int i) const {
    return i < Parameters::kTable.size() ? Parameters::kTable[i].name : "";
}

int LinesTexture::subGroupParameterType(unsigned int i) const {
    return i < Parameters::kTable.size() ? Parameters::kTable.type(*this, i) : OrzaPlugin::TypeFloat;
}

bool LinesTexture::getValue(unsigned int i, float& value) const { return Parameters::kTable.get(*this, i, value); }
bool LinesTexture::setValue(unsigned int i, float value) { return Parameters::kTable.set(*this, i, value); }
bool LinesTexture::getValue(unsigned int i, bool& value) const { return Parameters::kTable.get(*this, i, value); }
bool LinesTexture::setValue(unsigned int i, bool value) { return Parameters::kTable.set(*this, i, value); }
bool LinesTexture::getValue(unsigned int i, OrzaPlugin::Color& value) const {
    return Parameters::kTable.get(*this, i, value);
}
bool LinesTexture::setValue(unsigned int i, const OrzaPlugin::Color& value) {
    return Parameters::kTable.set(*this, i, value);
}
// The out-argument's old text belongs to this module (the host passes one it
// got from here, or none); it is released once the copy exists.
bool LinesTexture::getValue(unsigned int i, OrzaPlugin::String& value) const {
    return Parameters::kTable.get(*this, i, value);
}
bool LinesTexture::setValue(unsigned int i, const OrzaPlugin::String& value) {
    return Parameters::kTable.set(*this, i, value);
}

OrzaPlugin::List<OrzaPlugin::String> LinesTexture::subGroupParameterValues(unsigned int i) const {
    return Parameters::kTable.choices(*this, i);
}

// The record: the base fields, then these, in declaration order, each at the
// next offset its alignment allows, with these exact types.
struct TextureRecordLayout {
    struct Field {
        std::size_t offset, size, align;
    };
    static constexpr bool packedInOrder() {
        using R = LinesTexture;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
#define VEXIL_FIELD(name) Field{offsetof(R, name), sizeof(R::name), alignof(decltype(R::name))}
        const Field fields[] = {
            VEXIL_FIELD(octaves),     VEXIL_FIELD(omega),     VEXIL_FIELD(variation),
            VEXIL_FIELD(turbulence),  VEXIL_FIELD(noiseCoefficients), VEXIL_FIELD(seed),
            VEXIL_FIELD(lineWidth),   VEXIL_FIELD(randomScale), VEXIL_FIELD(randomColor),
            VEXIL_FIELD(fillColor),   VEXIL_FIELD(lineColor), VEXIL_FIELD(randomFillColor),
            VEXIL_FIELD(axis),        VEXIL_FIELD(invert),    VEXIL_FIELD(axisValues),
        };
#undef VEXIL_FIELD
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        std::size_t end = sizeof(void*);  // the virtual table pointer comes first
        for (const Field& f : fields) {
            if (f.offset != (end + f.align - 1) / f.align * f.align) return false;
            end = f.offset + f.size;
        }
        return true;
    }
    static constexpr bool exactTypes() {
        using R = LinesTexture;
        return std::is_same_v<decltype(R::octaves), std::int32_t> && std::is_same_v<decltype(R::seed), std::int32_t> &&
               std::is_same_v<decltype(R::omega), float> && std::is_same_v<decltype(R::variation), float> &&
               std::is_same_v<decltype(R::turbulence), float> && std::is_same_v<decltype(R::lineWidth), float> &&
               std::is_same_v<decltype(R::noiseCoefficients), vexil::Perlin> && sizeof(bool) == 1 &&
               sizeof(OrzaPlugin::Color) == 12 && sizeof(OrzaPlugin::String) == sizeof(void*) &&
               sizeof(OrzaPlugin::List<OrzaPlugin::String>) == 2 * sizeof(void*);
    }
};
static_assert(TextureRecordLayout::packedInOrder(), "texture record fields out of order or padded");
static_assert(TextureRecordLayout::exactTypes(), "texture record field types changed");
