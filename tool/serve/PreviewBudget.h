// What one preview image may cost, so that no request, from the page or from
// anywhere else, holds the machine's cores for more than a few seconds. The
// cost is counted in sample-octaves: pixels x aa^2 samples, each counted once
// per octave of turbulence (Octaves, when Turbulence is not 0; once without
// turbulence or for a module without these parameters). A row counts too,
// since a render stops only between rows: a very wide and short image would
// otherwise run long after its client left.
#ifndef VEXIL_TOOL_SERVE_PREVIEW_BUDGET_H
#define VEXIL_TOOL_SERVE_PREVIEW_BUDGET_H

#include <optional>
#include <string>

#include "host/TextureModule.h"
#include "tool/render/Render.h"

namespace vexil::host {

// About nine CPU-seconds (a second and a half of six cores) at the dearest
// octaves, 270 ns a sample-octave at 1024; a row at most about a thirtieth of
// a second of one core.
constexpr long long kPreviewBudget = 1LL << 25;
constexpr long long kPreviewRowBudget = 1LL << 17;

struct PreviewCost {
    int octaves = 1;         // what each sample counts
    long long image = 0;     // sample-octaves of the whole image
    long long row = 0;       // of one row
};

PreviewCost previewCost(const RenderSettings& view, const TextureObject& texture);

// The message of a refusal (without "vexil: ") when the image costs more than
// the budget; none when it is within.
std::optional<std::string> overBudget(const RenderSettings& view, const TextureObject& texture);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SERVE_PREVIEW_BUDGET_H
