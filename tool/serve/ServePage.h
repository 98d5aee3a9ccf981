// The preview page, host/serve/index.html, built into the tool.
#ifndef VEXIL_TOOL_SERVE_SERVE_PAGE_H
#define VEXIL_TOOL_SERVE_SERVE_PAGE_H

#include <string_view>

namespace vexil::host {

std::string_view servePage();

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_SERVE_PAGE_H
