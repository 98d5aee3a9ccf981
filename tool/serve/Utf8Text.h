// Texts that a request brought, echoed in an answer that says it is UTF-8:
// whatever bytes a client sent, the answer stays valid UTF-8.
#ifndef VEXIL_TOOL_SERVE_UTF8_TEXT_H
#define VEXIL_TOOL_SERVE_UTF8_TEXT_H

#include <string>

namespace vexil::host {

// text with every byte that is not part of a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points past U+10FFFF included) written
// as \xHH; valid UTF-8 stays as it is.
std::string utf8Text(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_UTF8_TEXT_H
