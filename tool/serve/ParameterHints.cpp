/*
 * Picks a parameter's slider range and help in two steps. hintFor() searches the table for a row
 * of the same name and type, and without one fallback() builds a range from the value, with empty
 * help. Neither keeps any state between calls.
 */
#include "tool/serve/ParameterHints.h"

#include <cmath>

namespace vexil::host {

namespace {

// The table's inner braces fill ParameterHint by position (min, max, step, help), so reordering
// its fields would change what the rows mean.
struct HintRow {
    const char* name;
    int type;
    ParameterHint hint;
};

// Vexil Texture's parameters, by name and type: a row applies only while the
// module still calls the parameter that and gives it that type.
const HintRow kVexilHints[] = {
    {"Turbulence", OrzaPlugin::TypeFloat,
     {0, 2, 0.01, "How far fractal noise moves each sample point before the lines are drawn; 0 turns the noise off"}},
    {"Octaves", OrzaPlugin::TypeInt,
     {1, 16, 1, "Layers of noise in the turbulence, each at twice the frequency of the one before; more cost more"}},
    {"Omega", OrzaPlugin::TypeFloat, {0, 1, 0.01, "The frequency of the first octave: smaller makes broader swirls"}},
    {"Variation", OrzaPlugin::TypeFloat,
     {0, 4, 0.01, "Each octave weighs the one before divided by this: larger keeps the coarse octaves only"}},
    {"Seed", OrzaPlugin::TypeInt, {0, 1000, 1, "Picks another noise pattern"}},
    {"Line Width", OrzaPlugin::TypeFloat, {0, 1, 0.01, "The width of every line, where 1 closes the gaps"}},
    {"Line Color", OrzaPlugin::TypeColor, {0, 1, 0.01, "The colour of the lines"}},
    {"Fill Color", OrzaPlugin::TypeColor, {0, 1, 0.01, "The colour between the lines"}},
    {"Invert", OrzaPlugin::TypeBool, {0, 1, 1, "Swaps the line and fill colours"}},
    {"Random Fill", OrzaPlugin::TypeColor, {0, 1, 0.01, "The colour that Random Color blends the gaps towards"}},
    {"Random Scale", OrzaPlugin::TypeBool, {0, 1, 1, "Gives every line its own random width, up to Line Width"}},
    {"Random Color", OrzaPlugin::TypeBool,
     {0, 1, 1, "Blends every gap towards Random Fill by a weight drawn once per gap"}},
    {"Axis", OrzaPlugin::TypeString, {0, 1, 1, "The coordinate whose integer values the lines lie around"}},
};

// Types other than int take the second branch too; a value that holds neither a float nor an int
// counts as 0 and gets 0 to 1.
ParameterHint fallback(const ParameterInfo& parameter, const std::optional<Value>& value) {
    ParameterHint hint;
    double v = 0.0;
    if (value) {
        if (const float* f = std::get_if<float>(&*value)) v = *f;
        if (const int* i = std::get_if<int>(&*value)) v = *i;
    }
    // NaN or infinity would otherwise spread into the range and step.
    if (!std::isfinite(v)) v = 0.0;
    if (parameter.type == OrzaPlugin::TypeInt) {
        // Zero stays within the range: 7 gives 0 to 14, and -3 gives -6 to 100. Doubling happens
        // in double, so a large int does not overflow.
        hint.min = v < 0 ? 2 * v : 0;
        hint.max = v > 0 ? 2 * v : 100;
        hint.step = 1;
    } else {
        hint.min = v < 0 ? 2 * v : 0;
        hint.max = v > 1 ? 2 * v : 1;
        // A hundred steps whatever the width: 3 gives 0 to 6 by 0.06, and -2 gives -4 to 1 by
        // 0.05.
        hint.step = (hint.max - hint.min) / 100;
    }
    return hint;
}

}  // namespace

ParameterHint hintFor(const std::string& moduleName, const ParameterInfo& parameter,
                      const std::optional<Value>& value) {
    if (moduleName == "Vexil Texture" && parameter.name)
        for (const HintRow& row : kVexilHints)
            if (row.type == parameter.type && *parameter.name == row.name) return row.hint;
    return fallback(parameter, value);
}

}  // namespace vexil::host
