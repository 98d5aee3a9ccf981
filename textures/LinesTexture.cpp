#include "textures/LinesTexture.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "noise/Conversions.h"
#include "noise/Hash.h"
#include "textures/NearestLine.h"

namespace {

const char* const kParameterNames[LinesTexture::kParameters] = {
    "Line Width", "Line Color", "Fill Color", "Invert", "Random Fill", "Random Scale", "Random Color", "Axis"};
const int kParameterTypes[LinesTexture::kParameters] = {
    OrzaPlugin::TypeFloat, OrzaPlugin::TypeColor, OrzaPlugin::TypeColor, OrzaPlugin::TypeBool,
    OrzaPlugin::TypeColor, OrzaPlugin::TypeBool,  OrzaPlugin::TypeBool,  OrzaPlugin::TypeString};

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

LinesTexture::LinesTexture()
    : lineWidth(0.1f),
      randomScale(false),
      randomColor(false),
      fillColor{1.0f, 1.0f, 1.0f},
      lineColor{0.0f, 0.0f, 0.0f},
      randomFillColor{0.0f, 0.0f, 0.0f},
      invert(false),
      axisValues(3) {
    axisValues[0] = "X";
    axisValues[1] = "Y";
    axisValues[2] = "Z";
    axis = "X";
}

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
OrzaPlugin::String LinesTexture::subGroupName(unsigned int g) const { return g == 0 ? "Vexil Options" : ""; }
unsigned int LinesTexture::subGroupItems(unsigned int) const { return kParameters; }
unsigned int LinesTexture::subGroupItem(unsigned int, unsigned int i) const { return i; }
unsigned int LinesTexture::subGroupParameters() const { return kParameters; }

OrzaPlugin::String LinesTexture::subGroupParameterName(unsigned int i) const {
    return i < kParameters ? kParameterNames[i] : "";
}

int LinesTexture::subGroupParameterType(unsigned int i) const {
    return i < kParameters ? kParameterTypes[i] : OrzaPlugin::TypeFloat;
}

bool LinesTexture::getValue(unsigned int i, float& value) const {
    if (i != kLineWidth) return false;
    value = lineWidth;
    return true;
}

bool LinesTexture::setValue(unsigned int i, float value) {
    if (i != kLineWidth) return false;
    lineWidth = value;
    return true;
}

const bool* LinesTexture::flagField(unsigned int i) const noexcept {
    switch (i) {
        case kInvert: return &invert;
        case kRandomScale: return &randomScale;
        case kRandomColor: return &randomColor;
        default: return nullptr;
    }
}

bool LinesTexture::getValue(unsigned int i, bool& value) const {
    const bool* field = flagField(i);
    if (!field) return false;
    value = *field;
    return true;
}

bool LinesTexture::setValue(unsigned int i, bool value) {
    const bool* field = flagField(i);
    if (!field) return false;
    *const_cast<bool*>(field) = value;
    return true;
}

const OrzaPlugin::Color* LinesTexture::colorField(unsigned int i) const noexcept {
    switch (i) {
        case kLineColor: return &lineColor;
        case kFillColor: return &fillColor;
        case kRandomFill: return &randomFillColor;
        default: return nullptr;
    }
}

bool LinesTexture::getValue(unsigned int i, OrzaPlugin::Color& value) const {
    const OrzaPlugin::Color* field = colorField(i);
    if (!field) return false;
    value = *field;
    return true;
}

bool LinesTexture::setValue(unsigned int i, const OrzaPlugin::Color& value) {
    const OrzaPlugin::Color* field = colorField(i);
    if (!field) return false;
    *const_cast<OrzaPlugin::Color*>(field) = value;
    return true;
}

bool LinesTexture::getValue(unsigned int i, OrzaPlugin::String& value) const {
    if (i != kAxis) return false;
    // The out-argument's old text belongs to this module (the host passes one
    // it got from here, or none); it is released once the copy exists.
    value = axis;
    return true;
}

bool LinesTexture::setValue(unsigned int i, const OrzaPlugin::String& value) {
    if (i != kAxis) return false;
    axis = value;  // any text, or none: the choices are the host's to enforce
    return true;
}

OrzaPlugin::List<OrzaPlugin::String> LinesTexture::subGroupParameterValues(unsigned int i) const {
    if (i != kAxis) return {};
    return axisValues;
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
