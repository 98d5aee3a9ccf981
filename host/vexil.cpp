// vexil: the stand-in host. Loads a texture module and shows what it offers.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "host/Format.h"
#include "host/TextureModule.h"

namespace {

using namespace vexil::host;

// The module built beside this executable.
std::string defaultModulePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "vexil_texture.so";
    return (self.parent_path() / "vexil_texture.so").string();
}

std::string textOr(const Text& text, const char* none = "(none)") { return text ? *text : none; }

int runInfo(const std::string& modulePath) {
    const TextureModule module = TextureModule::load(modulePath);
    const TextureObject texture = module.newObject();

    std::cout << "module      " << module.path() << "\n"
              << "name        " << module.name() << "\n"
              << "version     " << module.version() << "\n"
              << "template    " << module.templateName() << "\n"
              << "label       " << textOr(texture.label()) << "\n"
              << "version     " << textOr(texture.version()) << "\n"
              << "description " << textOr(texture.description()) << "\n";

    const std::vector<GroupInfo> groups = texture.groups();
    for (const GroupInfo& group : groups) {
        std::cout << "\ngroup \"" << textOr(group.name) << "\"\n";
        for (int index : group.items) {
            if (index < 0) continue;
            const ParameterInfo info = texture.parameter(static_cast<unsigned int>(index));
            const std::optional<Value> value = texture.value(info.index);
            std::printf("  %3u  %-14s %-7s %s", info.index, textOr(info.name).c_str(), typeName(info.type),
                        value ? formatValue(*value).c_str() : "-");
            if (!info.choices.empty()) {
                std::string choices;
                for (const Text& choice : info.choices) choices += (choices.empty() ? "" : ", ") + textOr(choice);
                std::printf("  (choices: %s)", choices.c_str());
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"vexil: load a texture module and look at it"};
    app.require_subcommand(1);

    std::string modulePath = defaultModulePath();
    CLI::App* info = app.add_subcommand("info", "Print the module's name, template, groups and parameters");
    info->add_option("--module", modulePath, "Path of the texture module")->capture_default_str();

    CLI11_PARSE(app, argc, argv);

    try {
        if (info->parsed()) return runInfo(modulePath);
    } catch (const LoadError& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
