// vexil sweep: every combination of some parameters' values as a swatch in
// one contact sheet, with the legend printed.
#include <algorithm>
#include <cstdio>

#include "host/Commands.h"
#include "host/Errors.h"
#include "host/ImageFile.h"
#include "host/Limits.h"
#include "host/Progress.h"
#include "host/Settings.h"
#include "host/ViewCheck.h"

namespace vexil::host {

namespace {

constexpr int kMaxSwatches = 256;
constexpr int kGap = 4;  // pixels of background around every swatch

// One swept parameter and its values, each parsed once (so that a warning
// about a value comes once, not once a swatch).
struct Axis {
    ParameterInfo parameter;
    std::string name;
    std::vector<std::string> texts;
    std::vector<Value> values;
};

std::vector<Axis> sweptAxes(const TextureModule& module, const std::vector<std::string>& sweeps) {
    std::vector<Axis> axes;
    const TextureObject probe = module.newObject();
    long swatches = 1;
    for (const std::string& sweep : sweeps) {
        const auto [name, list] = splitSetting(sweep);
        Axis axis;
        axis.parameter = probe.parameter(resolveParameter(probe, name));
        axis.name = axis.parameter.name.value_or(name);
        axis.texts = splitValueList(axis.parameter, list);
        for (const std::string& v : axis.texts) axis.values.push_back(parseValue(axis.parameter, v));
        swatches *= static_cast<long>(axis.values.size());
        if (swatches > kMaxSwatches)
            throw UsageError("the sweep makes more than 256 swatches; expected at most 256 combinations");
        axes.push_back(std::move(axis));
    }
    return axes;
}

}  // namespace

int runSweep(const SweepRequest& request) {
    checkView(request.view);
    if (request.sweeps.empty()) throw UsageError("sweep needs at least one --set NAME=V1,V2,...");
    PendingFile output(request.output);
    const TextureModule module = TextureModule::load(request.modulePath);
    const std::vector<Axis> axes = sweptAxes(module, request.sweeps);

    // Columns are the values of the first parameter, rows the combinations of the others.
    const int columns = static_cast<int>(axes[0].values.size());
    int rows = 1;
    for (std::size_t k = 1; k < axes.size(); ++k) rows *= static_cast<int>(axes[k].values.size());
    const int w = request.view.width, h = request.view.height;
    if (kGap + columns * (w + kGap) > kMaxSide || kGap + rows * (h + kGap) > kMaxSide)
        throw UsageError("the contact sheet would exceed 16384 pixels a side; expected smaller swatches");
    Image sheet(kGap + columns * (w + kGap), kGap + rows * (h + kGap));
    std::fill(sheet.rgb.begin(), sheet.rgb.end(), 0.35f);

    // The value of axis k (k >= 1) in row r: the last axis varies fastest.
    const auto rowChoice = [&](int r, std::size_t k) {
        for (std::size_t later = axes.size(); later-- > k + 1;) r /= static_cast<int>(axes[later].values.size());
        return static_cast<std::size_t>(r % static_cast<int>(axes[k].values.size()));
    };
    const auto rowLabel = [&](int r) {
        std::string label;
        for (std::size_t k = 1; k < axes.size(); ++k)
            label += (label.empty() ? "" : ", ") + axes[k].name + "=" + axes[k].texts[rowChoice(r, k)];
        return label;
    };

    Progress progress(rows * columns, !request.quiet);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // In the order of the --set options, as render applies them.
            TextureObject texture = module.newObject();
            applyValue(texture, axes[0].parameter, axes[0].values[c]);
            for (std::size_t k = 1; k < axes.size(); ++k) applyValue(texture, axes[k].parameter, axes[k].values[rowChoice(r, k)]);
            const Image swatch = render(texture, request.view);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float* p = swatch.at(x, y);
                    float* q = sheet.at(kGap + c * (w + kGap) + x, kGap + r * (h + kGap) + y);
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                }
            progress.counter()->fetch_add(1);
        }
    }
    output.commit(sheet);

    std::printf("sheet %s: %d column(s) x %d row(s) of %dx%d swatches\n", request.output.c_str(), columns, rows, w, h);
    for (int c = 0; c < columns; ++c) std::printf("column %d: %s=%s\n", c + 1, axes[0].name.c_str(), axes[0].texts[c].c_str());
    for (int r = 0; r < rows; ++r) {
        const std::string label = rowLabel(r);
        std::printf("row %d: %s\n", r + 1, label.empty() ? "(no other parameter)" : label.c_str());
    }
    return 0;
}

}  // namespace vexil::host
