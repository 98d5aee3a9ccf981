/*
 * Answers the host's parameter and group calls by trying a table of five noise parameters first
 * and passing the rest to the virtual sub-group methods with the index shifted down by five.
 * Groups work alike: group 0 comes from the table, and group g goes to sub-group g - 1. The
 * sub-group defaults at the end describe a texture with nothing of its own, so a subclass
 * overrides just what it adds. The noise coefficients derived from the seed feed the displacement
 * of points.
 */
#include "noise/ExactArithmetic.h"  // first: it sets the rules for what follows
#include "textures/BaseTexture.h"

// The noise parameters, group 0 "Noise", global indices 0 to 4.
struct BaseTextureParameters {
    // Recomputes state that no parameter exposes, so it has to follow a change of seed; otherwise
    // displaced() would go on using the noise of the old one.
    static void deriveCoefficients(BaseTexture& t) { t.noiseCoefficients = vexil::Perlin::FromSeed(t.seed); }

    using Row = vexil::ParameterRow<BaseTexture>;
    // A row's position is its global index. The hidden entries point to virtual methods, so a call
    // through one reaches the subclass's override.
    static constexpr Row kRows[] = {
        {.name = "Turbulence", .field = &BaseTexture::turbulence, .value = 0.0f,
         .hidden = &BaseTexture::repressTurbulence},
        {.name = "Octaves", .field = &BaseTexture::octaves, .value = std::int32_t{8}},
        {.name = "Omega", .field = &BaseTexture::omega, .value = 0.15f, .hidden = &BaseTexture::repressOmega},
        {.name = "Variation", .field = &BaseTexture::variation, .value = 1.5f,
         .hidden = &BaseTexture::repressVariation},
        // The noise coefficients follow the seed.
        {.name = "Seed", .field = &BaseTexture::seed, .value = std::int32_t{118}, .derive = deriveCoefficients},
    };
    static constexpr vexil::ParameterTable<BaseTexture> kTable{"Noise", kRows};
};

using Parameters = BaseTextureParameters;
// Ties the rows to the enum at compile time: adding or moving a row without changing the enum
// stops the build.
static_assert(Parameters::kTable.size() == BaseTexture::kBaseParameters && Parameters::kTable.consistent());
static_assert(Parameters::kTable.at(BaseTexture::kTurbulence, "Turbulence") &&
              Parameters::kTable.at(BaseTexture::kOctaves, "Octaves") &&
              Parameters::kTable.at(BaseTexture::kOmega, "Omega") &&
              Parameters::kTable.at(BaseTexture::kVariation, "Variation") &&
              Parameters::kTable.at(BaseTexture::kSeed, "Seed"));

// The plain number fields have no initialisers in the class, so their first values come from the
// table.
BaseTexture::BaseTexture() noexcept { Parameters::kTable.applyDefaults(*this); }

// The caller receives a new object. A subclass has to override this, or its copy would be a bare
// BaseTexture without the added fields.
OrzaPlugin::Object* BaseTexture::makeCopy() const { return new BaseTexture(*this); }

OrzaPlugin::String BaseTexture::getLabel() const { return "Base Texture"; }
OrzaPlugin::String BaseTexture::getVersion() const { return "1.0"; }
OrzaPlugin::String BaseTexture::getDescription() const { return "Base Sorvane texture for Orza"; }

// Global index i >= 5 is local index i - 5. Below 5 the unsigned difference
// wraps to 4294967291.., an index that no sub-group answers.
static unsigned int localIndex(unsigned int i) noexcept { return i - BaseTexture::kBaseParameters; }

// A subclass with 8 parameters reports 13, and its local indices 0 to 7 appear to the host as 5 to
// 12.
unsigned int BaseTexture::getParameters() const { return subGroupParameters() + kBaseParameters; }

OrzaPlugin::String BaseTexture::getParameterName(unsigned int i) const {
    if (i < kBaseParameters) return Parameters::kTable[i].name;
    return subGroupParameterName(localIndex(i));
}

// No base row has choices, so there is no test for i < 5. Index 2 goes on as 4294967293, for which
// the default below returns an empty list.
OrzaPlugin::List<OrzaPlugin::String> BaseTexture::getParameterValues(unsigned int i) const {
    return subGroupParameterValues(localIndex(i));
}

OrzaPlugin::String BaseTexture::getParameterDescription(unsigned int i) const { return getParameterName(i); }

int BaseTexture::getParameterType(unsigned int i) const {
    // The table needs the object as well as the index, because whether a row is hidden depends on
    // the object's repress methods.
    if (i < kBaseParameters) return Parameters::kTable.type(*this, i);
    return subGroupParameterType(localIndex(i));
}

// A base row of another type passes the request on too, with the wrapped index.
template <typename T>
bool BaseTexture::getTyped(unsigned int i, T& value) const {
    // The type of value picks the getValue overload. Reading index 1, an integer row, as a float
    // is declined by the table and then asked of the sub-group as index 4294967292, so a subclass
    // must refuse local indices beyond its own.
    return Parameters::kTable.get(*this, i, value) || getValue(localIndex(i), value);
}

template <typename T>
bool BaseTexture::setTyped(unsigned int i, const T& value) {
    // The sub-group is tried only after the table has answered false, so a value the table accepts
    // never reaches the subclass.
    return Parameters::kTable.set(*this, i, value) || setValue(localIndex(i), value);
}

bool BaseTexture::getParameterValue(unsigned int i, bool& value) const { return getTyped(i, value); }
bool BaseTexture::getParameterValue(unsigned int i, int& value) const { return getTyped(i, value); }
bool BaseTexture::getParameterValue(unsigned int i, float& value) const { return getTyped(i, value); }
bool BaseTexture::getParameterValue(unsigned int i, OrzaPlugin::String& value) const { return getTyped(i, value); }
bool BaseTexture::getParameterValue(unsigned int i, OrzaPlugin::Color& value) const { return getTyped(i, value); }
bool BaseTexture::setParameterValue(unsigned int i, bool value) { return setTyped(i, value); }
bool BaseTexture::setParameterValue(unsigned int i, int value) { return setTyped(i, value); }
bool BaseTexture::setParameterValue(unsigned int i, float value) { return setTyped(i, value); }
bool BaseTexture::setParameterValue(unsigned int i, const OrzaPlugin::String& value) { return setTyped(i, value); }
bool BaseTexture::setParameterValue(unsigned int i, const OrzaPlugin::Color& value) { return setTyped(i, value); }

// The noise group is counted even when a subclass adds none, so a host sees at least one group.
unsigned int BaseTexture::getGroups() const { return subGroupCount() + 1; }

OrzaPlugin::String BaseTexture::getGroupName(unsigned int g) const {
    return g == 0 ? OrzaPlugin::String(Parameters::kTable.group()) : subGroupName(g - 1);
}

unsigned int BaseTexture::getGroupItems(unsigned int g) const {
    return g == 0 ? kBaseParameters : subGroupItems(g - 1);
}

// Turns a position within a group into a global parameter index. Item 2 of group 1 asks sub-group
// 0 for its item 2; if that answers local index 2, the result is 7. The caller keeps i below
// getGroupItems(g).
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
// Reached on a plain BaseTexture for an index of 5 or more, which is past its last parameter.
OrzaPlugin::String BaseTexture::subGroupParameterName(unsigned int) const { return "NA"; }
// An index without a parameter still reports a float type here, so the type alone does not prove
// that a parameter exists; the accessors below answer false for it.
int BaseTexture::subGroupParameterType(unsigned int) const { return OrzaPlugin::TypeFloat; }
// These refusals become the host's answer through getTyped and setTyped, and value is left
// untouched. A subclass overrides the overloads for the types it has and inherits the refusal for
// the others.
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
    // Widening to double makes each product a double, narrowed once before the float addition.
    // With turbulence 0.5 and a noise component of 0.25, a coordinate of 1.0 becomes 1.125.
    const double amount = turbulence;
    return {point.x + vexil::narrowToFloat(amount * noise[0]), point.y + vexil::narrowToFloat(amount * noise[1]),
            point.z + vexil::narrowToFloat(amount * noise[2])};
}
