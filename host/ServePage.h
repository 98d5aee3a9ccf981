// The preview page, host/serve/index.html, built into the tool.
#ifndef VEXIL_HOST_SERVE_PAGE_H
#define VEXIL_HOST_SERVE_PAGE_H

#include <string_view>

namespace vexil::host {

std::string_view servePage();

}  // namespace vexil::host

#endif  // VEXIL_HOST_SERVE_PAGE_H
