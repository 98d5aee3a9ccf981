// vexil info: what a module offers, as text or as one JSON document.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "host/Commands.h"
#include "host/Format.h"

namespace vexil::host {

namespace {

// A missing text prints as the placeholder, while one that is present but empty prints as nothing,
// so the two stay apart in the listing.
std::string textOr(const Text& text, const char* none = "(none)") { return text ? *text : none; }

std::string json(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// A missing text is the bare word null, which a reader can tell from the empty string in quotes.
std::string jsonText(const Text& text) { return text ? json(*text) : "null"; }

// Floats that JSON cannot hold (NaN, infinities) become strings.
std::string jsonFloat(float v) {
    const std::string s = formatFloat(v);
    return std::isfinite(v) ? s : json(s);
}

// std::visit picks the overload for the type that value holds now, so a type added to Value needs
// its own operator here. A colour becomes an array of three, and each component goes through
// jsonFloat, so one NaN turns only its own element into a string.
std::string jsonValue(const Value& value) {
    struct Visitor {
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(int v) const { return std::to_string(v); }
        std::string operator()(float v) const { return jsonFloat(v); }
        std::string operator()(const Text& v) const { return jsonText(v); }
        std::string operator()(const OrzaPlugin::Color& c) const {
            return "[" + jsonFloat(c.r) + ", " + jsonFloat(c.g) + ", " + jsonFloat(c.b) + "]";
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace

// Asks a newly made object and sets nothing on it, so the values listed are those the module
// starts with. Both forms are built in a string stream and reach standard output in one piece at
// the end.
int runInfo(const std::string& modulePath, bool asJson) {
    const TextureModule module = TextureModule::load(modulePath);
    const TextureObject texture = module.newObject();
    // The groups list the parameters, but a count beyond reason is refused here too.
    texture.parameterCount();
    const std::vector<GroupInfo> groups = texture.groups();

    if (asJson) {
        // As with the text form below, an exception from the module while this is being filled
        // leaves standard output empty, so a reader never gets half a document.
        std::ostringstream out;
        out << "{\n  \"module\": {\"path\": " << json(std::string(module.path())) << ", \"name\": " << json(std::string(module.name()))
            << ", \"version\": " << json(std::string(module.version())) << ", \"template\": " << json(std::string(module.templateName()))
            << "},\n  \"texture\": {\"label\": " << jsonText(texture.label()) << ", \"version\": "
            << jsonText(texture.version()) << ", \"description\": " << jsonText(texture.description())
            << "},\n  \"groups\": [";
        for (std::size_t g = 0; g < groups.size(); ++g) {
            out << (g ? "," : "") << "\n    {\"name\": " << jsonText(groups[g].name) << ", \"parameters\": [";
            // Tracks the comma by what has been written, not by position in the group, because
            // skipped items write nothing: items -1 and 4 give one entry with no comma before it.
            bool first = true;
            for (int index : groups[g].items) {
                // A negative item names no parameter, and the cast below would turn -1 into
                // 4294967295.
                if (index < 0) continue;
                const ParameterInfo info = texture.parameter(static_cast<unsigned>(index));
                // No value at all and a string parameter without text both come out as null.
                const std::optional<Value> value = texture.value(info.index);
                out << (first ? "" : ",") << "\n      {\"index\": " << info.index << ", \"name\": " << jsonText(info.name)
                    << ", \"type\": " << json(std::string(typeName(info.type)))
                    << ", \"value\": " << (value ? jsonValue(*value) : "null") << ", \"choices\": [";
                for (std::size_t k = 0; k < info.choices.size(); ++k) out << (k ? ", " : "") << jsonText(info.choices[k]);
                out << "]}";
                first = false;
            }
            out << "\n    ]}";
        }
        out << "\n  ]\n}\n";
        std::cout << out.str();
        return 0;
    }

    // Gathered whole first: a module that fails half-way prints nothing.
    std::ostringstream out;
    out << "module      " << module.path() << "\n"
        << "name        " << module.name() << "\n"
        << "version     " << module.version() << "\n"
        << "template    " << module.templateName() << "\n"
        << "label       " << textOr(texture.label()) << "\n"
        << "version     " << textOr(texture.version()) << "\n"
        << "description " << textOr(texture.description()) << "\n";
    for (const GroupInfo& group : groups) {
        out << "\ngroup \"" << textOr(group.name) << "\"\n";
        for (int index : group.items) {
            if (index < 0) continue;
            const ParameterInfo info = texture.parameter(static_cast<unsigned>(index));
            const std::optional<Value> value = texture.value(info.index);
            char line[256];
            // The strings made by textOr and formatValue are temporaries that live until this
            // whole call ends, which is why their c_str() pointers may be passed here but not
            // stored first. The choices are appended to the stream separately, outside the fixed
            // buffer.
            std::snprintf(line, sizeof line, "  %3u  %-14s %-7s %s", info.index, textOr(info.name).c_str(),
                          typeName(info.type), value ? formatValue(*value).c_str() : "-");
            out << line;
            if (!info.choices.empty()) {
                std::string choices;
                for (const Text& choice : info.choices) choices += (choices.empty() ? "" : ", ") + textOr(choice);
                out << "  (choices: " << choices << ")";
            }
            out << "\n";
        }
    }
    std::cout << out.str();
    return 0;
}

}  // namespace vexil::host
