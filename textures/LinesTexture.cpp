#include "textures/LinesTexture.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "noise/Conversions.h"
#include "noise/Hash.h"

namespace {

const char* const kParameterNames[LinesTexture::kParameters] = {
    "Line Width", "Line Color", "Fill Color", "Invert", "Random Fill", "Random Scale", "Random Color", "Axis"};
const int kParameterTypes[LinesTexture::kParameters] = {
    OrzaPlugin::TypeFloat, OrzaPlugin::TypeColor, OrzaPlugin::TypeColor, OrzaPlugin::TypeBool,
    OrzaPlugin::TypeColor, OrzaPlugin::TypeBool,  OrzaPlugin::TypeBool,  OrzaPlugin::TypeString};

// The coordinate of q that the axis text names exactly ("X", "Y" or "Z"), or
// null when it names none. An axis without text names none either, so it
// paints the gap colour everywhere, like any other unknown axis.
inline const float* axisCoordinate(const char* axis, const OrzaPlugin::Point& q) noexcept {
    if (!axis) return nullptr;
    switch (axis[0]) {
        case 'X': return axis[1] == '\0' ? &q.x : nullptr;
        case 'Y': return axis[1] == '\0' ? &q.y : nullptr;
        case 'Z': return axis[1] == '\0' ? &q.z : nullptr;
        default: return nullptr;
    }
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

float LinesTexture::gapWeight(float c) const noexcept {
    // Every c in [j, j + 1) rounds c + 0.5 to j + 1, so the whole gap shares one weight.
    const std::uint32_t gap = static_cast<std::uint32_t>(vexil::truncateToInt32(round(c + 0.5f))) + 47u;
    return vexil::narrowToFloat(Hash::FromValue(static_cast<int>(gap)));
}

void LinesTexture::askColor(void* context) const {
    const OrzaPlugin::Point q = turbulent(GetPosition(context));

    // Line test along the axis
    bool onLine = false;
    float weight = 1.0f;  // an axis that names no coordinate has no lines and blends with weight 1
    if (const float* coordinate = axisCoordinate(axis.get(), q)) {
        const float c = *coordinate;
        const float k = round(c);
        const float dist = std::fabs(c - k);
        float halfWidth = 0.5f * lineWidth;
        if (randomScale) halfWidth = vexil::narrowToFloat(Hash::FromValue(vexil::truncateToInt32(k))) * halfWidth;
        onLine = halfWidth > dist;  // strict, and false for NaN
        if (!onLine && randomColor) weight = gapWeight(c);
    }

    // Colour of the line or the gap
    OrzaPlugin::Color colour;
    if (onLine) {
        colour = invert ? fillColor : lineColor;
    } else {
        const OrzaPlugin::Color& base = invert ? lineColor : fillColor;
        if (!randomColor) {
            colour = base;
        } else {
            const float t = clamp(weight);
            const float s = 1.0f - t;
            colour = {t * base.r + s * randomFillColor.r, t * base.g + s * randomFillColor.g,
                      t * base.b + s * randomFillColor.b};
        }
    }
    SetOutputColor(context, colour);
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
               std::is_same_v<decltype(R::noiseCoefficients), Perlin> && sizeof(bool) == 1 &&
               sizeof(OrzaPlugin::Color) == 12 && sizeof(OrzaPlugin::String) == sizeof(void*) &&
               sizeof(OrzaPlugin::List<OrzaPlugin::String>) == 2 * sizeof(void*);
    }
};
static_assert(TextureRecordLayout::packedInOrder(), "texture record fields out of order or padded");
static_assert(TextureRecordLayout::exactTypes(), "texture record field types changed");
