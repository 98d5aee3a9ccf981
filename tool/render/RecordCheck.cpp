/*
 * Checks a record by replaying its entries, in their recorded order, onto a new object of the
 * module. Each text is converted for its parameter and applied before the next is looked at, so
 * later entries are judged in the state that earlier ones left. A sweep's values are only parsed.
 * Once a single render's entries are all in, the parameters that the object then reports with a
 * value are compared with the record's names to find missing ones. The first failure ends the
 * check as a RuntimeError that begins with the path.
 */
#include "tool/render/RecordCheck.h"

#include <algorithm>
#include <vector>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

namespace {

// A recorded value (formatValue's text) as the value of its parameter; a
// UsageError in the words of --set when it is not one. A text stands in
// quotes, and "(none)", a String without text, only for a parameter that
// starts without one, since no --set can give it.
Value recordedValue(const TextureObject& fresh, const ParameterInfo& parameter, const std::string& text) {
    if (parameter.type != OrzaPlugin::TypeString) return parseValue(parameter, text, false);
    const std::string name = parameter.name ? *parameter.name : "";
    // Only the bare word means a String without text; a text that really reads (none) is recorded
    // with quotes around it and takes the path below.
    if (text == "(none)") {
        const std::optional<Value> start = fresh.value(parameter.index);
        if (start && *start == Value(Text())) return Text();
        throw UsageError("(none) for " + quotedText(name) +
                         ", a text without text, which the module does not start "
                         "with and the tool cannot give");
    }
    // The size test keeps a lone quote, which is both front and back, from passing and making size
    // - 2 wrap around. A pair of quotes alone passes and gives an empty text.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        throw UsageError("invalid value " + quotedText(text) + " for " + quotedText(name) +
                         "; expected a text in quotes");
    return parseValue(parameter, text.substr(1, text.size() - 2), false);
}

// Names at most three, so that a long list keeps the message short: five names give three and "and
// 2 more".
std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size() && k < 3; ++k) out += (k ? ", " : "") + quotedText(names[k]);
    if (names.size() > 3) out += " and " + std::to_string(names.size() - 3) + " more";
    return out;
}

}  // namespace

void checkRecordedParameters(const Record& record, const TextureModule& module, const std::string& path) {
    const std::string why = "cannot read " + path + "'s record of how it was made: ";
    const char* key = record.isSweep() ? "vexil:sweep" : "vexil:parameters";
    // This object stays as the module starts it, for the (none) test; the other one takes the
    // values as they are read.
    const TextureObject fresh = module.newObject();
    TextureObject texture = module.newObject();
    const std::vector<ParameterInfo> all = texture.parameters();
    // Searches the list taken before any value was applied, so it serves only to find a name and
    // its index; type and state are asked of the texture again for each entry.
    const auto named = [&](const std::string& name) {
        return std::find_if(all.begin(), all.end(), [&](const ParameterInfo& p) { return p.name && *p.name == name; });
    };
    for (const auto& [name, text] : record.isSweep() ? record.sweep : record.parameters) {
        if (named(name) == all.end())
            throw RuntimeError(why + "its " + key + " names " + quotedText(name) + ", which " +
                               quotedText(module.name()) + " " + messageText(module.version()) + " does not have");
        try {
            // As the texture stands now: a parameter may hide, or change type, with the others' values.
            const ParameterInfo parameter = texture.parameter(named(name)->index);
            if (record.isSweep()) {
                // The parsed values are dropped: a sweep has no single value to apply, so each
                // list is read against the starting state.
                for (const std::string& item : splitValueList(parameter, text)) parseValue(parameter, item, false);
            } else {
                applyValue(texture, parameter, recordedValue(fresh, parameter, text));
            }
        } catch (const UsageError& error) {
            throw RuntimeError(why + "its " + key + " holds " + error.what());
        } catch (const RuntimeError& error) {
            throw RuntimeError(why + error.what());
        }
    }
    // A sweep names just its swept parameters, so the others are not missing.
    if (record.isSweep()) return;
    std::vector<std::string> missing;
    // Asked again after the replay, because the values may have changed which parameters are there
    // and hold a value.
    for (const ParameterInfo& parameter : texture.parameters()) {
        if (!parameter.name || parameter.type == OrzaPlugin::TypeNone || !texture.value(parameter.index)) continue;
        const bool given = std::any_of(record.parameters.begin(), record.parameters.end(),
                                       [&](const auto& entry) { return entry.first == *parameter.name; });
        if (!given) missing.push_back(*parameter.name);
    }
    if (!missing.empty()) throw RuntimeError(why + "its vexil:parameters lacks " + listed(missing));
}

}  // namespace vexil::host
