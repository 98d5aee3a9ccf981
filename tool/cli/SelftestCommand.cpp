// vexil selftest: the determinism battery against the golden hashes, for a
// render-farm operator to run on every node before trusting it with frames.
#include <iostream>

#include "host/Battery.h"
#include "tool/cli/Commands.h"

namespace vexil::host {

int runSelftest(const std::string& modulePath) {
    const TextureModule module = TextureModule::load(modulePath);
    return selftest(module, std::cout) ? 0 : 1;
}

}  // namespace vexil::host
