// vexil_battery: the determinism battery alone, for builds without the vexil
// tool's image libraries (other architectures, other optimisation levels).
//   vexil_battery MODULE                 "bit-exact" and status 0, or the items that differ and 1,
//                                        against the column of the module's cosine
//   vexil_battery --column NAME MODULE   the same against the named column (portable-cr,
//                                        libm-fused or libm-unfused)
//   vexil_battery --print-golden MODULE  the golden table's rows, the module's column (or
//                                        the named one) measured
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "host/Battery.h"

int main(int argc, char** argv) {
    using namespace vexil::host;
    bool printGolden = false;
    std::optional<BatteryCosine> column;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        const std::string_view option = argv[arg];
        if (option == "--print-golden") {
            printGolden = true;
        } else if (option == "--column" && arg + 2 < argc && columnNamed(argv[arg + 1])) {
            column = columnNamed(argv[++arg]);
        } else {
            break;
        }
    }
    if (arg != argc - 1) {
        std::cerr << "usage: vexil_battery [--print-golden] [--column portable-cr|libm-fused|libm-unfused] MODULE\n";
        return 2;
    }
    try {
        const TextureModule module = TextureModule::load(argv[arg]);
        if (printGolden) {
            const std::vector<BatteryResult> results = runBattery(module);
            if (!column) column = cosineOf(results);
            if (!column) {
                std::cerr << "vexil_battery: the witness items match no column; name the one to print with --column\n";
                return 1;
            }
            writeGoldenRows(results, *column, std::cout);
            return std::cout.flush() ? 0 : 1;
        }
        const bool exact = selftest(module, std::cout, column);
        std::cout.flush();
        return exact && std::cout ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "vexil_battery: " << e.what() << "\n";
        return 1;
    }
}
