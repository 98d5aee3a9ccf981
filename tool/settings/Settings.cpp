/*
 * Turns NAME=VALUE texts into values set on a texture object. applySetting splits the text, finds
 * the parameter by name, parses the value by that parameter's type and sets it; configuredTexture
 * does so for a list on a new object. A text that cannot be read is a UsageError, while a value
 * that the module declines or reads back differently is a RuntimeError. splitValueList cuts a
 * comma-separated list into texts of the form parseValue reads.
 */
#include "tool/settings/Settings.h"

#include <algorithm>

#include "host/Format.h"
#include "host/SameBits.h"
#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/settings/Parse.h"
#include "tool/settings/ValueLimits.h"

namespace vexil::host {

namespace {

// Folds case and takes hyphens and underscores for spaces, so Noise_Scale and noise-scale both
// become noise scale.
std::string forgiving(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c == '-' || c == '_') c = ' ';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Counts the single-character insertions, deletions and replacements that turn a into b, holding
// one row of the usual table. Until it is overwritten, row[j] is the entry above; diagonal keeps
// the overwritten entry of the column before. From scal to scale the answer is 1.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string quoted(const std::string& s) { return quotedText(s); }

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool sameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    // With == a NaN would differ from itself, so a nan that was set correctly would fail the
    // read-back, and 0 and -0 would pass as equal.
    if (const float* f = std::get_if<float>(&a)) return sameBits(*f, std::get<float>(b));
    if (const auto* c = std::get_if<OrzaPlugin::Color>(&a)) {
        const auto& d = std::get<OrzaPlugin::Color>(b);
        return sameBits(*c, d);
    }
    return a == b;
}

}  // namespace

unsigned resolveParameter(const TextureObject& texture, const std::string& name) {
    const std::vector<ParameterInfo> all = texture.parameters();
    // Exact names go first over the whole list, so a parameter whose name differs from another
    // only in case or hyphens can still be reached. In the folded pass the first match wins.
    for (const ParameterInfo& p : all)
        if (p.name && *p.name == name) return p.index;
    const std::string wanted = forgiving(name);
    for (const ParameterInfo& p : all)
        if (p.name && forgiving(*p.name) == wanted) return p.index;

    // The nearest names, closest first.
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const ParameterInfo& p : all)
        if (p.name && !p.name->empty()) ranked.emplace_back(editDistance(forgiving(*p.name), wanted), *p.name);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string nearest;
    for (std::size_t k = 0; k < ranked.size() && k < 3; ++k) nearest += (k ? ", " : "") + quoted(ranked[k].second);
    throw UsageError("unknown parameter " + quoted(name) + "; nearest: " + (nearest.empty() ? "none" : nearest));
}

// The alternative returned follows the parameter's type and not the look of the text: 1 for a
// float parameter comes back as a float. sameValue needs this, since it calls values of different
// kinds unequal.
Value parseValue(const ParameterInfo& parameter, const std::string& text, bool warn) {
    const std::string name = parameter.name ? *parameter.name : "#" + std::to_string(parameter.index);
    const auto invalid = [&](const char* valid) {
        return UsageError("invalid value " + quoted(text) + " for " + quoted(name) + "; expected " + valid);
    };
    switch (parameter.type) {
        case OrzaPlugin::TypeBool: {
            const std::string v = lower(text);
            if (v == "true" || v == "1" || v == "on" || v == "yes") return true;
            if (v == "false" || v == "0" || v == "off" || v == "no") return false;
            throw invalid("a bool: true, false, 1, 0, on, off, yes or no");
        }
        case OrzaPlugin::TypeInt: {
            int v = 0;
            if (!readNumber(text, v)) throw invalid("an int from -2147483648 to 2147483647");
            checkValueLimits(parameter, v, warn);
            return v;
        }
        case OrzaPlugin::TypeFloat: {
            float v = 0;
            if (!readNumber(text, v)) throw invalid("a float (such as 0.25, -1e3, nan or inf)");
            return v;
        }
        case OrzaPlugin::TypeColor: {
            OrzaPlugin::Color c{};
            if (readColor(text, c)) return c;
            throw invalid("a colour: R,G,B floats or #RRGGBB");
        }
        case OrzaPlugin::TypeString: {
            if (parameter.choices.empty()) return Text(text);
            std::string listed;
            // Choices match exactly, case included, unlike names and bools. One without text is
            // listed as (none) but matches no text.
            for (const Text& choice : parameter.choices) {
                if (choice && *choice == text) return Text(text);
                listed += (listed.empty() ? "" : ", ") + (choice ? quoted(*choice) : std::string("(none)"));
            }
            throw UsageError("invalid choice " + quoted(text) + " for " + quoted(name) + "; expected one of " + listed);
        }
        default: throw UsageError("parameter " + quoted(name) + " is hidden and takes no value");
    }
}

void applyValue(TextureObject& texture, const ParameterInfo& parameter, const Value& value) {
    const std::string name = parameter.name ? *parameter.name : "#" + std::to_string(parameter.index);
    if (!texture.setValue(parameter.index, value))
        throw RuntimeError("the module declined " + quoted(name) + " = " + messageText(formatValue(value)));
    // A module may accept a value and still hold another, so it is read back. Nothing is undone on
    // a mismatch: the object has already been given the value.
    const std::optional<Value> back = texture.value(parameter.index);
    if (!back || !sameValue(*back, value))
        throw RuntimeError("the module reads " + quoted(name) + " back as " +
                           (back ? messageText(formatValue(*back)) : "nothing") + ", not " + messageText(formatValue(value)));
}

std::pair<std::string, std::string> splitSetting(const std::string& setting) {
    const std::size_t at = setting.find('=');
    // Only the first = separates: a=b=c gives a and b=c. A missing name is refused here, but an
    // empty value, as in a=, is left to parseValue.
    if (at == std::string::npos || at == 0)
        throw UsageError("invalid setting " + quoted(setting) + "; expected NAME=VALUE");
    return {setting.substr(0, at), setting.substr(at + 1)};
}

void applySetting(TextureObject& texture, const std::string& setting) {
    const auto [name, text] = splitSetting(setting);
    const ParameterInfo parameter = texture.parameter(resolveParameter(texture, name));
    applyValue(texture, parameter, parseValue(parameter, text));
}

TextureObject configuredTexture(const TextureModule& module, const std::vector<std::string>& settings) {
    TextureObject texture = module.newObject();
    // In order, so a later setting of the same parameter overrides an earlier one; the first that
    // throws ends the loop, and the caller gets no object.
    for (const std::string& setting : settings) applySetting(texture, setting);
    return texture;
}

std::vector<std::string> splitValueList(const ParameterInfo& parameter, const std::string& text) {
    const std::vector<std::string> parts = splitAt(text, ',');
    if (parameter.type != OrzaPlugin::TypeColor) return parts;
    std::vector<std::string> values;
    // A colour holds commas itself, so the parts are regrouped: #FF0000,0,0.5,1 splits into four
    // and gives #FF0000 and 0,0.5,1. Fewer than three parts left, as in 0,0.5, is an error. The
    // parts are only counted here, not read as numbers.
    for (std::size_t i = 0; i < parts.size();) {
        if (!parts[i].empty() && parts[i][0] == '#') {
            values.push_back(parts[i++]);
        } else if (i + 3 <= parts.size()) {
            values.push_back(parts[i] + "," + parts[i + 1] + "," + parts[i + 2]);
            i += 3;
        } else {
            throw UsageError("invalid colour list " + quoted(text) + "; expected #RRGGBB or R,G,B values, comma-separated");
        }
    }
    return values;
}

}  // namespace vexil::host
