// vexil sweep: every combination of some parameters' values as a swatch in
// one contact sheet, with the legend drawn in its margins and printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/cli/ImageOptions.h"
#include "tool/cli/SettingsOption.h"
#include "tool/cli/ViewOptions.h"
#include "tool/image/ImageFile.h"
#include "tool/image/OutputTarget.h"
#include "tool/image/Lettering.h"
#include "tool/render/Progress.h"
#include "tool/render/Record.h"
#include "tool/render/RenderStats.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Settings.h"
#include "tool/settings/SettingsFile.h"

namespace vexil::host {

namespace {

constexpr int kMaxSwatches = 256;
constexpr int kSwatchSide = 96;  // pixels a side unless --size says otherwise
constexpr int kGap = 4;      // pixels of background between swatches
constexpr int kMargin = 8;   // pixels around the legend and the sheet
constexpr float kBackground = 0.35f;
constexpr float kInk = 0.9f;  // the legend's grey, linear like every value of the sheet

// One swept parameter and its values, each parsed once (so that a warning
// about a value comes once, not once a swatch).
struct Axis {
    ParameterInfo parameter;
    std::string name;
    std::vector<std::string> texts;
    std::vector<Value> values;
};

// A swept parameter as given: its name, its values, and the settings file
// that gives it (empty for a --set), which a failure then names.
struct Sweep {
    std::string name, list, file;
};

// The --set options in order, a settings file's lists where --settings stands among them.
std::vector<Sweep> sweepsOf(const SweepRequest& request, const std::optional<SettingsFile>& file) {
    std::vector<Sweep> sweeps;
    const std::size_t at = file ? std::min(request.settingsAt, request.sweeps.size()) : request.sweeps.size();
    const auto fromCommandLine = [&](std::size_t k) {
        const auto [name, list] = splitSetting(request.sweeps[k]);
        sweeps.push_back({name, list, ""});
    };
    for (std::size_t k = 0; k < at; ++k) fromCommandLine(k);
    if (file)
        for (const NamedText& entry : file->sweep) sweeps.push_back({entry.name, entry.text, file->path});
    for (std::size_t k = at; k < request.sweeps.size(); ++k) fromCommandLine(k);
    return sweeps;
}

std::vector<Axis> sweptAxes(const TextureModule& module, const std::vector<Sweep>& sweeps) {
    std::vector<Axis> axes;
    const TextureObject probe = module.newObject();
    long swatches = 1;
    for (const Sweep& sweep : sweeps) {
        Axis axis;
        try {
            axis.parameter = probe.parameter(resolveParameter(probe, sweep.name));
            axis.name = axis.parameter.name.value_or(sweep.name);
            axis.texts = splitValueList(axis.parameter, sweep.list);
            for (const std::string& v : axis.texts) axis.values.push_back(parseValue(axis.parameter, v));
        } catch (...) {
            if (sweep.file.empty()) throw;
            rethrowNamingFile(sweep.file);
        }
        swatches *= static_cast<long>(axis.values.size());
        if (swatches > kMaxSwatches)
            throw UsageError("the sweep makes more than 256 swatches; expected at most 256 combinations");
        axes.push_back(std::move(axis));
    }
    return axes;
}

// A sweep's settings file: read whole, its view under the command line's.
std::optional<SettingsFile> settingsFileOf(SweepRequest& request) {
    if (request.settingsFile.empty()) return std::nullopt;
    SettingsFile file = readSettingsFile(request.settingsFile);
    if (!file.parameters.empty())
        throw UsageError(file.path + ": holds single values, which vexil render takes; vexil sweep takes lists "
                                     "(a sweep sheet's record, or \"sweep\" in a settings file)");
    request.view = viewWithFile(request.viewText, request.viewOptionsGiven, file, kSwatchSide);
    return file;
}

// The sheet's record of how it was made: the swept lists rather than single values.
Record sheetRecord(const TextureModule& module, const std::vector<Axis>& axes, const RenderSettings& swatch) {
    std::vector<SweptParameter> swept;
    for (const Axis& axis : axes) swept.push_back({axis.name, axis.values});
    return sweepRecord(module, swept, swatch);
}

// Where everything of a sheet goes: the legend in the margins above and to
// the left, the swatches on a grid whose rows part into blocks wherever an
// outer row parameter changes its value.
struct SheetLayout {
    int width = 0, height = 0;
    int columns = 0, rows = 0;
    std::vector<int> columnX, rowY;  // top-left corners of the swatches
    int lineHeight = 0;
    int topMargin = 0;
    std::vector<int> labelX;  // the left edge of each row parameter's labels (index k - 1)
};

// The legend's face, at a size that suits the swatches; none (and a warning
// once) when the font is missing: the sheet then keeps its margins unlettered.
const Lettering* legendFont(int swatchHeight) {
    static std::unique_ptr<Lettering> font;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char* chosen = std::getenv("VEXIL_FONT");
        const std::string path = chosen && *chosen ? chosen : kDefaultFontPath;
        try {
            font = std::make_unique<Lettering>(path, std::clamp(swatchHeight / 6, 12, 20));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "vexil: warning: %s; the sheet's legend is printed only\n", error.what());
        }
    }
    return font.get();
}

int textWidth(const std::string& text, int swatchHeight) {
    const Lettering* font = legendFont(swatchHeight);
    return font ? font->width(text) : static_cast<int>(text.size()) * 8;
}

template <typename RowChoice>
SheetLayout layOut(const std::vector<Axis>& axes, int w, int h, const RowChoice& rowChoice) {
    SheetLayout layout;
    layout.columns = static_cast<int>(axes[0].values.size());
    layout.rows = 1;
    for (std::size_t k = 1; k < axes.size(); ++k) layout.rows *= static_cast<int>(axes[k].values.size());
    const Lettering* font = legendFont(h);
    layout.lineHeight = font ? font->lineHeight() : 16;

    // Left margin: a column of labels for each row parameter, outermost first.
    int x = kMargin;
    for (std::size_t k = 1; k < axes.size(); ++k) {
        layout.labelX.push_back(x);
        int widest = 0;
        for (const std::string& text : axes[k].texts) widest = std::max(widest, textWidth(axes[k].name + "=" + text, h));
        x += widest + kMargin;
    }
    const int left = x;
    // Top margin: the first parameter's name, then each column's value.
    layout.topMargin = kMargin + 2 * layout.lineHeight + kGap;

    // Rows, with a wider gap where any outer row parameter changes.
    const int blockGap = layout.lineHeight / 2 + kGap;
    int y = layout.topMargin;
    for (int r = 0; r < layout.rows; ++r) {
        if (r > 0) {
            y += h + kGap;
            // The further out the parameter that changes, the wider the gap.
            for (std::size_t k = 1; k + 1 < axes.size(); ++k)
                if (rowChoice(r, k) != rowChoice(r - 1, k)) {
                    y += blockGap * static_cast<int>(axes.size() - 1 - k);
                    break;
                }
        }
        layout.rowY.push_back(y);
    }
    for (int c = 0; c < layout.columns; ++c) layout.columnX.push_back(left + c * (w + kGap));
    const long width = static_cast<long>(left) + static_cast<long>(layout.columns) * (w + kGap) - kGap + kMargin;
    const long height = static_cast<long>(y) + h + kMargin;
    if (width > kMaxSide || height > kMaxSide)
        throw UsageError("the contact sheet would exceed 16384 pixels a side; expected smaller swatches");
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    return layout;
}

// Column headings above the grid (the first parameter's name over all
// columns, each value over its column) and row labels to its left (each row
// parameter in its own column, an outer one once at the top of its block).
template <typename RowChoice>
void drawLegend(Image& sheet, const SheetLayout& layout, const std::vector<Axis>& axes, int w, int h,
                const RowChoice& rowChoice) {
    const Lettering* font = legendFont(h);
    if (!font) return;
    const OrzaPlugin::Color ink{kInk, kInk, kInk};
    const int gridLeft = layout.columnX.front();
    const int gridWidth = layout.columnX.back() + w - gridLeft;
    const auto centred = [&](const std::string& text, int left, int span, int y) {
        font->draw(sheet, left + (span - font->width(text)) / 2, y, text, ink);
    };
    centred(axes[0].name, gridLeft, gridWidth, kMargin);
    for (int c = 0; c < layout.columns; ++c)
        centred(axes[0].texts[c], layout.columnX[c], w, kMargin + layout.lineHeight);
    for (int r = 0; r < layout.rows; ++r) {
        const int y = layout.rowY[r] + (h - layout.lineHeight) / 2;
        for (std::size_t k = 1; k < axes.size(); ++k) {
            const bool innermost = k + 1 == axes.size();
            if (!innermost && r > 0 && rowChoice(r, k) == rowChoice(r - 1, k)) continue;
            font->draw(sheet, layout.labelX[k - 1], y, axes[k].name + "=" + axes[k].texts[rowChoice(r, k)], ink);
        }
    }
}

}  // namespace

int runSweep(const SweepRequest& commandLine) {
    SweepRequest request = commandLine;
    const std::optional<SettingsFile> settingsFile = settingsFileOf(request);
    checkView(request.view);
    const ImageFormat format = outputFormat(request.output, request.format);
    checkPngEncoding(request.png, format, outputText(request.output));
    checkExrEncoding(request.exr, format, outputText(request.output));
    useFileThreads(request.view.threads);
    if (request.sweeps.empty() && (!settingsFile || settingsFile->sweep.empty()))
        throw UsageError(settingsFile ? settingsFile->path + ": holds no sweep lists; sweep needs at least one --set "
                                                             "NAME=V1,V2,... or a list in the file"
                                      : "sweep needs at least one --set NAME=V1,V2,...");
    // With the sheet on standard output, its legend and the statistics go to standard error.
    std::FILE* const said = isStandardOutput(request.output) ? stderr : stdout;
    PendingFile output(request.output, format);
    const TextureModule module = request.module.load();
    const std::vector<Axis> axes = sweptAxes(module, sweepsOf(request, settingsFile));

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

    const SheetLayout layout = layOut(axes, request.view.width, request.view.height, rowChoice);
    const int w = request.view.width, h = request.view.height;
    Image sheet(layout.width, layout.height);
    std::fill(sheet.rgb.begin(), sheet.rgb.end(), kBackground);
    drawLegend(sheet, layout, axes, w, h, rowChoice);

    std::vector<float> swatchPixels;  // for --stats: the swatches alone, not the legend
    const auto start = std::chrono::steady_clock::now();
    {
        Progress progress(layout.rows * layout.columns, !request.quiet);
        for (int r = 0; r < layout.rows; ++r) {
            for (int c = 0; c < layout.columns; ++c) {
                // In the order of the --set options, as render applies them.
                TextureObject texture = module.newObject();
                applyValue(texture, axes[0].parameter, axes[0].values[c]);
                for (std::size_t k = 1; k < axes.size(); ++k)
                    applyValue(texture, axes[k].parameter, axes[k].values[rowChoice(r, k)]);
                const Image swatch = render(texture, request.view);
                for (int y = 0; y < h; ++y)
                    std::copy_n(swatch.at(0, y), 3 * w, sheet.at(layout.columnX[c], layout.rowY[r] + y));
                if (request.stats) swatchPixels.insert(swatchPixels.end(), swatch.rgb.begin(), swatch.rgb.end());
                progress.counter()->fetch_add(1);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const RecordLabels labels = labelsOf(sheetRecord(module, axes, request.view),
                                         pixelsText(format, request.png, request.exr));
    output.commit(sheet, request.png, request.exr, labels.texts, labels.window, labels.pixelsDigestKey);

    std::fprintf(said, "sheet %s: %d column(s) x %d row(s) of %dx%d swatches\n", outputText(request.output).c_str(),
                 layout.columns, layout.rows, w, h);
    for (int c = 0; c < layout.columns; ++c)
        std::fprintf(said, "column %d: %s=%s (x %d)\n", c + 1, axes[0].name.c_str(), axes[0].texts[c].c_str(),
                     layout.columnX[c]);
    for (int r = 0; r < layout.rows; ++r) {
        const std::string label = rowLabel(r);
        std::fprintf(said, "row %d: %s (y %d)\n", r + 1, label.empty() ? "(no other parameter)" : label.c_str(),
                     layout.rowY[r]);
    }
    if (request.stats)
        printStats(swatchPixels, seconds,
                   static_cast<double>(swatchPixels.size() / 3) * request.view.aa * request.view.aa, said);
    return 0;
}

Command addSweepCommand(CLI::App& app, SharedOptions& shared) {
    struct Options {
        SweepRequest request;
        ViewText view;
        ExrWords exr;
    };
    const auto options = std::make_shared<Options>();
    SweepRequest& sweep = options->request;
    CLI::App* command = app.add_subcommand("sweep", "Render every combination of values into one contact sheet");
    shared.addModule(*command);
    command->add_option("--set", sweep.sweeps, "NAME=V1,V2,..., repeatable (with --settings: in order with it)");
    addSettingsOption(*command, sweep.settingsFile,
                      "FILE.json: lists and view from what vexil info SHEET --json prints, or a settings file's "
                      "\"sweep\"; a --set after it sweeps after its lists, view options given here replace its view");
    addViewOptions(*command, options->view, {"One swatch: ", " (default " + std::to_string(kSwatchSide) + ")"});
    command->add_option("-o,--output", sweep.output, "Contact sheet .png or .exr; - for standard output, with --format")
        ->required();
    addFormat(*command, sweep.format);
    addPngEncoding(*command, sweep.png);
    addExrOptions(*command, options->exr, TextureOptions::No);
    command->add_flag("--stats", sweep.stats, "Print time, samples per second and channel statistics");
    command->add_flag("--quiet", sweep.quiet, "No progress bar");
    command->footer("Exit status:\n"
                    "  0  the contact sheet is written\n"
                    "  1  the module does not load, or the sheet or standard output cannot be written\n"
                    "  2  a bad command line: an option, value or view that is not valid, or more than 256 "
                    "combinations\n");
    return {command, [options, command, &shared] {
                SweepRequest& request = options->request;
                // --set is required unless a settings file gives the lists.
                if (request.sweeps.empty() && request.settingsFile.empty())
                    throw UsageError("--set is required (see vexil --help)");
                request.module = shared.module();
                request.view = readView(options->view, kSwatchSide);
                request.viewText = options->view;
                request.viewOptionsGiven = givenViewOptions(*command);
                request.settingsAt = setsBeforeSettings(*command);
                request.exr = exrEncodingOf(options->exr);
                return runSweep(request);
            }};
}

}  // namespace vexil::host
