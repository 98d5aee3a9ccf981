/*
 * Refuses a view whose numbers lie out of range, testing antialiasing, threads and scale in that
 * order and throwing at the first bad one.
 */
#include "tool/render/ViewCheck.h"

#include <cmath>
#include <string>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"

namespace vexil::host {

void checkView(const RenderSettings& view) {
    if (view.aa < 1 || view.aa > kMaxAa)
        throw UsageError("invalid --aa " + std::to_string(view.aa) + "; expected 1 to 16 (N x N samples per pixel)");
    if (view.threads < 0 || view.threads > kMaxThreads)
        throw UsageError("invalid --threads " + std::to_string(view.threads) + "; expected 1 to 1024, or 0 for all cores");
    // Negated so that a NaN, for which the comparison is false, is refused too.
    if (!(view.scale > 0.0f) || !std::isfinite(view.scale))
        throw UsageError("invalid --scale; expected a finite number above 0");
}

}  // namespace vexil::host
