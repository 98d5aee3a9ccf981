// vexil info: what a module offers, as text or as one JSON document.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

#include "host/Format.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/render/Record.h"
#include "tool/settings/Json.h"

namespace vexil::host {

namespace {

// Absent text shows as the word in none, while text that is present but empty prints as nothing.
std::string textOr(const Text& text, const char* none = "(none)") { return text ? *text : none; }

}  // namespace

// Reads the module's description once, then walks the same groups in one of two forms. A parameter
// without a value is null in JSON and "-" in text.
int runInfo(const ModuleChoice& chosen, bool asJson) {
    const TextureModule module = chosen.load();
    const TextureObject texture = module.newObject();
    // The groups list the parameters, but a count beyond reason is refused here too.
    texture.parameterCount();
    const std::vector<GroupInfo> groups = texture.groups();
    const std::string cosine = paintedCosine(module);

    if (asJson) {
        // The document is built in memory, so an exception while reading a parameter leaves
        // standard output without half a JSON object.
        std::ostringstream out;
        out << "{\n  \"module\": {\"path\": " << jsonString(std::string(module.path())) << ", \"name\": " << jsonString(std::string(module.name()))
            << ", \"version\": " << jsonString(std::string(module.version())) << ", \"template\": " << jsonString(std::string(module.templateName()))
            << ", \"cosine\": " << (cosine.empty() ? "null" : jsonString(cosine)) << "},\n  \"texture\": {\"label\": " << jsonText(texture.label()) << ", \"version\": "
            << jsonText(texture.version()) << ", \"description\": " << jsonText(texture.description())
            << "},\n  \"groups\": [";
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // The comma goes before every group but the first, which leaves none trailing after
            // the last.
            out << (g ? "," : "") << "\n    {\"name\": " << jsonText(groups[g].name) << ", \"parameters\": [";
            // The position in items cannot decide the comma, because negative entries are skipped:
            // for items -1, 4 the parameter 4 comes second but must be written without one.
            bool first = true;
            for (int index : groups[g].items) {
                // A negative entry names no parameter. It has to be passed over before the cast,
                // which would turn -1 into a huge unsigned index.
                if (index < 0) continue;
                const ParameterInfo info = texture.parameter(static_cast<unsigned>(index));
                const std::optional<Value> value = texture.value(info.index);
                out << (first ? "" : ",") << "\n      {\"index\": " << info.index << ", \"name\": " << jsonText(info.name)
                    << ", \"type\": " << jsonString(std::string(typeName(info.type)))
                    << ", \"value\": " << (value ? jsonValue(*value) : "null") << ", \"choices\": [";
                // The array is written even when there are no choices, as [], so that each
                // parameter object has the same keys. The text form leaves its choices out
                // instead.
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
        << "cosine      " << (cosine.empty() ? "-" : cosine) << "\n"
        << "label       " << textOr(texture.label()) << "\n"
        << "version     " << textOr(texture.version()) << "\n"
        << "description " << textOr(texture.description()) << "\n";
    for (const GroupInfo& group : groups) {
        out << "\ngroup \"" << textOr(group.name) << "\"\n";
        for (int index : group.items) {
            // Skipped as in the JSON form, so both list the same parameters.
            if (index < 0) continue;
            const ParameterInfo info = texture.parameter(static_cast<unsigned>(index));
            const std::optional<Value> value = texture.value(info.index);
            // Holds the fixed columns only; the choices, which can run long, go straight to the
            // stream after it.
            char line[256];
            // The name is padded to 14 characters and the type to 7, so shorter ones line up and a
            // longer one pushes the rest of its line right. The strings behind c_str() are
            // temporaries that last until snprintf returns.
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

// Adds the subcommand and returns it with the action to run after the parse. One optional
// positional decides between two reports: the module's description without an image, the image's
// record with one.
Command addInfoCommand(CLI::App& app, SharedOptions& shared) {
    struct Options {
        std::string image;
        bool json = false;
    };
    // CLI11 writes into these fields during the parse, after this function has returned. The
    // action holds a share of them, so they live as long as it does.
    const auto options = std::make_shared<Options>();
    CLI::App* info = app.add_subcommand(
        "info", "Print the module's name, template, groups and parameters, or how an image vexil wrote was made");
    shared.addModule(*info);
    info->add_option("image", options->image,
                     "A .png or .exr file that vexil wrote: print its record instead, its parameters checked against "
                     "the module when it is the one that made the file");
    info->add_flag("--json", options->json, "Print one JSON document");
    info->footer("Exit status:\n"
                 "  0  the module's description, or the image's record, is printed\n"
                 "  1  the module does not load, the image or its record fails its checks, or standard output cannot be "
                 "written\n"
                 "  2  a bad command line\n");
    // shared is captured by reference and must outlive the action. Its module is asked for inside
    // the action, not here, because --module has not been parsed yet at this point.
    return {info, [options, &shared] {
                return options->image.empty() ? runInfo(shared.module(), options->json)
                                              : runImageInfo(options->image, shared.module(), options->json);
            }};
}

}  // namespace vexil::host
