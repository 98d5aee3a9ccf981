#include "tool/serve/PreviewBudget.h"

namespace vexil::host {

namespace {

// The value of the parameter called name, of type T, if the module has one.
template <typename T>
std::optional<T> valueOf(const TextureObject& texture, const char* name, int type) {
    for (const ParameterInfo& parameter : texture.parameters()) {
        if (parameter.type != type || !parameter.name || *parameter.name != name) continue;
        const std::optional<Value> value = texture.value(parameter.index);
        if (const T* v = value ? std::get_if<T>(&*value) : nullptr) return *v;
    }
    return std::nullopt;
}

}  // namespace

PreviewCost previewCost(const RenderSettings& view, const TextureObject& texture) {
    PreviewCost cost;
    const std::optional<float> turbulence = valueOf<float>(texture, "Turbulence", OrzaPlugin::TypeFloat);
    const std::optional<int> octaves = valueOf<int>(texture, "Octaves", OrzaPlugin::TypeInt);
    // NaN and infinite turbulence still run the noise: only 0 turns it off.
    // Counted up to 2^20, which is over any budget already and keeps the products in range.
    if (turbulence && *turbulence != 0.0f && octaves && *octaves > 1) cost.octaves = *octaves < (1 << 20) ? *octaves : 1 << 20;
    const long long samples = static_cast<long long>(view.aa) * view.aa * cost.octaves;
    cost.row = static_cast<long long>(view.width) * samples;
    cost.image = cost.row * view.height;
    return cost;
}

std::optional<std::string> overBudget(const RenderSettings& view, const TextureObject& texture) {
    const PreviewCost cost = previewCost(view, texture);
    if (cost.image <= kPreviewBudget && cost.row <= kPreviewRowBudget) return std::nullopt;
    return "a preview of " + std::to_string(view.width) + "x" + std::to_string(view.height) + " at --aa " +
           std::to_string(view.aa) + (cost.octaves > 1 ? " with " + std::to_string(cost.octaves) + " octaves" : "") +
           " costs " + std::to_string(cost.image) + " sample-octaves, " + std::to_string(cost.row) +
           " a row; the server's budget is " + std::to_string(kPreviewBudget) + " an image and " +
           std::to_string(kPreviewRowBudget) + " a row (pixels x aa^2 x octaves); vexil render makes it";
}

}  // namespace vexil::host
