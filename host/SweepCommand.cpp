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

// One swept parameter and its values, each checked against its type.
struct Axis {
    std::string name;
    std::vector<std::string> values;
};

std::vector<Axis> sweptAxes(const TextureModule& module, const std::vector<std::string>& sweeps) {
    std::vector<Axis> axes;
    const TextureObject probe = module.newObject();
    long swatches = 1;
    for (const std::string& sweep : sweeps) {
        const auto [name, list] = splitSetting(sweep);
        const ParameterInfo info = probe.parameter(resolveParameter(probe, name));
        Axis axis{*info.name, splitValueList(info, list)};
        for (const std::string& v : axis.values) parseValue(info, v);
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

    // The settings of row r: one value of each parameter after the first, the last varying fastest.
    const auto rowSettings = [&](int r) {
        std::vector<std::string> parts;
        for (std::size_t k = axes.size(); k-- > 1;) {
            const int count = static_cast<int>(axes[k].values.size());
            parts.insert(parts.begin(), axes[k].name + "=" + axes[k].values[r % count]);
            r /= count;
        }
        return parts;
    };

    Progress progress(rows * columns, !request.quiet);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::vector<std::string> settings = rowSettings(r);
            settings.insert(settings.begin(), axes[0].name + "=" + axes[0].values[c]);
            const TextureObject texture = configuredTexture(module, settings);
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
    for (int c = 0; c < columns; ++c) std::printf("column %d: %s=%s\n", c + 1, axes[0].name.c_str(), axes[0].values[c].c_str());
    for (int r = 0; r < rows; ++r) {
        std::string label;
        for (const std::string& part : rowSettings(r)) label += (label.empty() ? "" : ", ") + part;
        std::printf("row %d: %s\n", r + 1, label.empty() ? "(no other parameter)" : label.c_str());
    }
    return 0;
}

}  // namespace vexil::host
