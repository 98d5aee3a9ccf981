#include "textures/BaseTexture.h"

namespace {
constexpr int kDefaultSeed = 118;
const char* const kBaseParameterNames[BaseTexture::kBaseParameters] = {"Turbulence", "Octaves", "Omega",
                                                                       "Variation", "Seed"};
}  // namespace

BaseTexture::BaseTexture() noexcept
    : octaves(8),
      omega(0.15f),
      variation(1.5f),
      turbulence(0.0f),
      noiseCoefficients(vexil::Perlin::FromSeed(kDefaultSeed)),
      seed(kDefaultSeed) {}

OrzaPlugin::Object* BaseTexture::makeCopy() const { return new BaseTexture(*this); }

OrzaPlugin::String BaseTexture::getLabel() const { return "Base Texture"; }
OrzaPlugin::String BaseTexture::getVersion() const { return "1.0"; }
OrzaPlugin::String BaseTexture::getDescription() const { return "Base Sorvane texture for Orza"; }

// Global index i >= 5 is local index i - 5. Below 5 the unsigned difference
// wraps to 4294967291.., an index that no sub-group answers.
static unsigned int localIndex(unsigned int i) noexcept { return i - BaseTexture::kBaseParameters; }

unsigned int BaseTexture::getParameters() const { return subGroupParameters() + kBaseParameters; }

OrzaPlugin::String BaseTexture::getParameterName(unsigned int i) const {
    if (i < kBaseParameters) return kBaseParameterNames[i];
    return subGroupParameterName(localIndex(i));
}

OrzaPlugin::List<OrzaPlugin::String> BaseTexture::getParameterValues(unsigned int i) const {
    return subGroupParameterValues(localIndex(i));
}

OrzaPlugin::String BaseTexture::getParameterDescription(unsigned int i) const { return getParameterName(i); }

int BaseTexture::getParameterType(unsigned int i) const {
    switch (i) {
        case kTurbulence: return repressTurbulence() ? OrzaPlugin::TypeNone : OrzaPlugin::TypeFloat;
        case kOctaves: return OrzaPlugin::TypeInt;
        case kOmega: return repressOmega() ? OrzaPlugin::TypeNone : OrzaPlugin::TypeFloat;
        case kVariation: return repressVariation() ? OrzaPlugin::TypeNone : OrzaPlugin::TypeFloat;
        case kSeed: return OrzaPlugin::TypeInt;
        default: return subGroupParameterType(localIndex(i));
    }
}

bool BaseTexture::getParameterValue(unsigned int i, float& value) const {
    switch (i) {
        case kTurbulence: value = turbulence; return true;
        case kOmega: value = omega; return true;
        case kVariation: value = variation; return true;
        default: return getValue(localIndex(i), value);
    }
}

bool BaseTexture::setParameterValue(unsigned int i, float value) {
    switch (i) {
        case kTurbulence: turbulence = value; return true;
        case kOmega: omega = value; return true;
        case kVariation: variation = value; return true;
        default: return setValue(localIndex(i), value);
    }
}

bool BaseTexture::getParameterValue(unsigned int i, int& value) const {
    switch (i) {
        case kOctaves: value = octaves; return true;
        case kSeed: value = seed; return true;
        default: return getValue(localIndex(i), value);
    }
}

bool BaseTexture::setParameterValue(unsigned int i, int value) {
    switch (i) {
        case kOctaves: octaves = value; return true;
        case kSeed:
            // The coefficients follow the seed; an unchanged seed recomputes nothing.
            if (value != seed) {
                seed = value;
                noiseCoefficients = vexil::Perlin::FromSeed(value);
            }
            return true;
        default: return setValue(localIndex(i), value);
    }
}

// The base parameters have no bool, text or colour values: these always pass on.
bool BaseTexture::getParameterValue(unsigned int i, bool& value) const { return getValue(localIndex(i), value); }
bool BaseTexture::setParameterValue(unsigned int i, bool value) { return setValue(localIndex(i), value); }
bool BaseTexture::getParameterValue(unsigned int i, OrzaPlugin::String& value) const {
    return getValue(localIndex(i), value);
}
bool BaseTexture::setParameterValue(unsigned int i, const OrzaPlugin::String& value) {
    return setValue(localIndex(i), value);
}
bool BaseTexture::getParameterValue(unsigned int i, OrzaPlugin::Color& value) const {
    return getValue(localIndex(i), value);
}
bool BaseTexture::setParameterValue(unsigned int i, const OrzaPlugin::Color& value) {
    return setValue(localIndex(i), value);
}

unsigned int BaseTexture::getGroups() const { return subGroupCount() + 1; }

OrzaPlugin::String BaseTexture::getGroupName(unsigned int g) const {
    return g == 0 ? OrzaPlugin::String("Noise") : subGroupName(g - 1);
}

unsigned int BaseTexture::getGroupItems(unsigned int g) const {
    return g == 0 ? kBaseParameters : subGroupItems(g - 1);
}

int BaseTexture::getGroupItem(unsigned int g, unsigned int i) const {
    // Group 0 lists the base parameters in order, without a range check.
    const unsigned int global = g == 0 ? i : subGroupItem(g - 1, i) + kBaseParameters;
    return static_cast<int>(global);
}

void BaseTexture::askColor(void*) const {}

unsigned int BaseTexture::subGroupCount() const { return 0; }
OrzaPlugin::String BaseTexture::subGroupName(unsigned int) const { return ""; }
unsigned int BaseTexture::subGroupItems(unsigned int) const { return 0; }
unsigned int BaseTexture::subGroupItem(unsigned int, unsigned int i) const { return i; }
unsigned int BaseTexture::subGroupParameters() const { return 0; }
OrzaPlugin::String BaseTexture::subGroupParameterName(unsigned int) const { return "NA"; }
int BaseTexture::subGroupParameterType(unsigned int) const { return OrzaPlugin::TypeFloat; }
bool BaseTexture::getValue(unsigned int, float&) const { return false; }
bool BaseTexture::setValue(unsigned int, float) { return false; }
bool BaseTexture::getValue(unsigned int, int&) const { return false; }
bool BaseTexture::setValue(unsigned int, int) { return false; }
bool BaseTexture::getValue(unsigned int, bool&) const { return false; }
bool BaseTexture::setValue(unsigned int, bool) { return false; }
bool BaseTexture::getValue(unsigned int, OrzaPlugin::String&) const { return false; }
bool BaseTexture::getValue(unsigned int, OrzaPlugin::Color&) const { return false; }
bool BaseTexture::setValue(unsigned int, const OrzaPlugin::String&) { return false; }
bool BaseTexture::setValue(unsigned int, const OrzaPlugin::Color&) { return false; }
OrzaPlugin::List<OrzaPlugin::String> BaseTexture::subGroupParameterValues(unsigned int) const { return {}; }
bool BaseTexture::repressTurbulence() const { return false; }
bool BaseTexture::repressOmega() const { return false; }
bool BaseTexture::repressVariation() const { return false; }

OrzaPlugin::Point BaseTexture::displaced(OrzaPlugin::Point point) const noexcept {
    double noise[3];
    noiseCoefficients.PerlinVectorNoise3D(point.x, point.y, point.z, variation, omega, octaves, noise);
    const double amount = turbulence;
    return {point.x + vexil::narrowToFloat(amount * noise[0]), point.y + vexil::narrowToFloat(amount * noise[1]),
            point.z + vexil::narrowToFloat(amount * noise[2])};
}
