// vexil_battery: the determinism battery alone, for builds without the vexil
// tool's image libraries (other architectures, other optimisation levels).
//   vexil_battery MODULE                 "bit-exact" and status 0, or the items that differ and 1
//   vexil_battery --print-golden MODULE  the golden table's rows, this build's column measured
#include <cstring>
#include <exception>
#include <iostream>

#include "host/Battery.h"

int main(int argc, char** argv) {
    const bool printGolden = argc == 3 && std::strcmp(argv[1], "--print-golden") == 0;
    if (argc != 2 && !printGolden) {
        std::cerr << "usage: vexil_battery [--print-golden] MODULE\n";
        return 2;
    }
    try {
        const auto module = vexil::host::TextureModule::load(argv[argc - 1]);
        if (printGolden) {
            vexil::host::writeGoldenRows(vexil::host::runBattery(module), std::cout);
            return std::cout.flush() ? 0 : 1;
        }
        const bool exact = vexil::host::selftest(module, std::cout);
        std::cout.flush();
        return exact && std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "vexil_battery: " << e.what() << "\n";
        return 1;
    }
}
