#include "tool/cli/ViewOptions.h"

#include <CLI/CLI.hpp>

namespace vexil::host {

void addViewOptions(CLI::App& command, ViewText& view, const char* sizeHelp) {
    command.add_option("--size", view.size, sizeHelp);
    command.add_option("--bounds", view.bounds, "Plane: X0,Y0,X1,Y1, the rectangle the pixels tile (its edges are the outer pixels' edges), y up")
        ->capture_default_str();
    command.add_option("--slice", view.slice, "Plane: its z coordinate")->capture_default_str();
    command.add_option("--scale", view.scale, "Sphere: sample positions are its surface points times this")
        ->capture_default_str();
    command.add_option("--scene", view.scene, "plane, or sphere (a lit material ball)")->capture_default_str();
    command.add_option("--aa", view.aa, "N: N x N samples per pixel (1 to 16)")->capture_default_str();
    command.add_option("--threads", view.threads, "Threads (1 to 1024; 0: all cores)")->capture_default_str();
}

std::vector<std::string> givenViewOptions(const CLI::App& command) {
    std::vector<std::string> names;
    for (const char* name : {"--size", "--bounds", "--slice", "--scale", "--scene", "--aa"})
        if (command.count(name) > 0) names.emplace_back(name);
    return names;
}

}  // namespace vexil::host
