// One request to the preview server, read from its fields (a query or a form
// body): the texture's settings and the view as vexil render spells them, the
// browser tab it comes from and, for a probe, a point of the image. Every
// field is text that only the parsers read: none names a file.
#ifndef VEXIL_TOOL_SERVE_PREVIEW_REQUEST_H
#define VEXIL_TOOL_SERVE_PREVIEW_REQUEST_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tool/render/Render.h"
#include "tool/render/ViewText.h"

namespace vexil::host {

// The fields as the HTTP library hands them over: name to value, repeatable.
using RequestFields = std::multimap<std::string, std::string>;

// The fields of a query or an application/x-www-form-urlencoded body: split
// at "&", each at its first "=" (so "set=Line Width=0.3" keeps its "="),
// "+" and %XX decoded; a UsageError for an escape that does not read.
RequestFields readFields(const std::string& encoded);

struct PreviewRequest {
    std::vector<std::string> settings;  // "set": NAME=VALUE, as --set, in order
    // The view fields given, as the options of vexil render: {"--size", "512"}, ...
    std::vector<std::pair<std::string, std::string>> viewOptions;
    ViewText view;
    std::string session;  // "session": the tab; empty for a request of its own
    std::uint64_t generation = 0;  // "gen": within the session, newer requests count up
    std::string pixelX, pixelY;  // "px", "py": a probe's point, pixels from the image's top left
};

// The fields read into a request; a UsageError for a field the server does not
// know, one given twice, a control character, or a session or generation that
// does not read. Settings and view texts are read later, by the parsers the
// command line uses.
PreviewRequest readPreviewRequest(const RequestFields& fields);

// The view the request asks for, read as vexil render reads its options, and
// within what the server renders for a preview (kMaxPreviewPixels pixels,
// kMaxPreviewSamples samples); a UsageError otherwise.
constexpr long kMaxPreviewPixels = 4096L * 4096L;
constexpr long kMaxPreviewSamples = 4 * kMaxPreviewPixels;
RenderSettings previewView(const PreviewRequest& request);

// A UsageError when some field looks like a path ('/', '\' or ".."): the server
// opens nothing a request names, so a path is a mistake wherever it stands.
void refusePaths(const RequestFields& fields);

// The point (px, py) of the view, in pixels: finite and within the image; a
// UsageError otherwise.
std::pair<double, double> probePixel(const PreviewRequest& request, const RenderSettings& view);

// The sample position that the pixel point shows with one sample per pixel,
// worked out as render() does; none off the sphere.
std::optional<OrzaPlugin::Point> positionAt(const RenderSettings& view, double px, double py);

// The vexil command line that writes what the request shows into output:
// "vexil render [--module M] --set ... <view options> -o OUTPUT", each word
// quoted for a POSIX shell where it needs to be. modulePath is empty for the
// module beside the tool.
std::string renderCommandLine(const PreviewRequest& request, const std::string& modulePath, const std::string& output);
std::string probeCommandLine(const PreviewRequest& request, const std::string& modulePath,
                             const OrzaPlugin::Point& position);

// A word as a POSIX shell reads it back: unchanged when it holds only safe
// characters, otherwise in single quotes.
std::string shellWord(const std::string& word);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PREVIEW_REQUEST_H
