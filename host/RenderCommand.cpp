// vexil render, probe and sweep.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "host/Commands.h"
#include "host/Errors.h"
#include "host/Format.h"
#include "host/ImageFile.h"
#include "host/Settings.h"

namespace vexil::host {

namespace {

constexpr int kMaxSide = 16384;
constexpr int kMaxAa = 16;
constexpr int kMaxThreads = 1024;
constexpr int kMaxSwatches = 256;

bool parseInt(const std::string& text, int& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// A progress bar on standard error while rows finish, when that is a terminal.
class Progress {
public:
    Progress(int rows, bool enabled) : rows_(rows), enabled_(enabled && ::isatty(STDERR_FILENO)) {
        if (enabled_) thread_ = std::thread([this] { run(); });
    }
    ~Progress() {
        if (!enabled_) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
        std::fprintf(stderr, "\r%60s\r", "");
    }
    RowCounter* counter() { return &finished_; }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
            const int percent = rows_ ? finished_.load() * 100 / rows_ : 100;
            const int filled = percent * 40 / 100;
            std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                         40 - filled, "", percent);
            std::fflush(stderr);
        }
    }

    int rows_;
    bool enabled_;
    RowCounter finished_{0};
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

TextureObject configured(const TextureModule& module, const std::vector<std::string>& settings) {
    TextureObject texture = module.newObject();
    for (const std::string& setting : settings) applySetting(texture, setting);
    return texture;
}

void printStats(const Image& image, double seconds, double samples) {
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    double sum[3] = {0, 0, 0};
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const float v = image.rgb[p * 3 + c];
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
            sum[c] += v;
        }
    std::printf("time        %.3f s\nsamples     %.0f (%.3g per second)\n", seconds, samples,
                seconds > 0 ? samples / seconds : 0.0);
    const char* names[3] = {"red", "green", "blue"};
    for (int c = 0; c < 3; ++c)
        std::printf("%-11s min %s  max %s  mean %s\n", names[c], formatFloat(lo[c]).c_str(), formatFloat(hi[c]).c_str(),
                    formatFloat(static_cast<float>(sum[c] / pixels)).c_str());
}

}  // namespace

void parseSize(const std::string& text, int& width, int& height) {
    const std::size_t x = text.find('x');
    const std::string w = text.substr(0, x);
    const std::string h = x == std::string::npos ? w : text.substr(x + 1);
    if (!parseInt(w, width) || !parseInt(h, height) || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide)
        throw UsageError("invalid size \"" + text + "\"; expected W or WxH, each from 1 to 16384");
}

float parseFiniteFloat(const std::string& what, const std::string& text) {
    float v = 0;
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto result = std::from_chars(begin, text.data() + text.size(), v);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty() || !std::isfinite(v))
        throw UsageError("invalid " + what + " \"" + text + "\"; expected a finite number");
    return v;
}

void parseBounds(const std::string& text, RenderSettings& view) {
    double b[4];
    std::size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        const std::size_t comma = k < 3 ? text.find(',', start) : std::string::npos;
        if (k < 3 && comma == std::string::npos)
            throw UsageError("invalid bounds \"" + text + "\"; expected X0,Y0,X1,Y1");
        b[k] = parseFiniteFloat("bounds", text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma + 1;
    }
    if (b[0] == b[2] || b[1] == b[3])
        throw UsageError("bounds \"" + text + "\" have zero area; expected X0 != X1 and Y0 != Y1");
    view.x0 = b[0];
    view.y0 = b[1];
    view.x1 = b[2];
    view.y1 = b[3];
}

void checkView(const RenderSettings& view) {
    if (view.aa < 1 || view.aa > kMaxAa)
        throw UsageError("invalid --aa " + std::to_string(view.aa) + "; expected 1 to 16 (N x N samples per pixel)");
    if (view.threads < 0 || view.threads > kMaxThreads)
        throw UsageError("invalid --threads " + std::to_string(view.threads) + "; expected 1 to 1024, or 0 for all cores");
    if (!(view.scale > 0.0f) || !std::isfinite(view.scale))
        throw UsageError("invalid --scale; expected a finite number above 0");
}

int runRender(const RenderRequest& request) {
    checkView(request.view);
    PendingFile output(request.output);  // an unusable output fails before any work
    const TextureModule module = TextureModule::load(request.modulePath);
    const TextureObject texture = configured(module, request.settings);

    const auto start = std::chrono::steady_clock::now();
    Image image;
    {
        Progress progress(request.view.height, !request.quiet);
        image = render(texture, request.view, progress.counter());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    output.commit(image);
    if (request.stats)
        printStats(image, seconds, static_cast<double>(image.width) * image.height * request.view.aa * request.view.aa);
    if (!request.quiet) std::printf("wrote %s (%dx%d)\n", request.output.c_str(), image.width, image.height);
    return 0;
}

int runProbe(const std::string& modulePath, const std::vector<std::string>& position,
             const std::vector<std::string>& settings) {
    if (position.size() != 3) throw UsageError("probe needs a position X Y Z");
    float p[3];
    for (int k = 0; k < 3; ++k) {
        const std::string& text = position[k];
        const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        const auto result = std::from_chars(begin, text.data() + text.size(), p[k]);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty())
            throw UsageError("invalid coordinate \"" + text + "\"; expected a float (nan and inf too)");
    }
    const TextureModule module = TextureModule::load(modulePath);
    const TextureObject texture = configured(module, settings);
    const OrzaPlugin::Color c = texture.colorAt({p[0], p[1], p[2]});
    std::printf("%s %s %s\n", formatFloat(c.r).c_str(), formatFloat(c.g).c_str(), formatFloat(c.b).c_str());
    return 0;
}

int runSweep(const SweepRequest& request) {
    checkView(request.view);
    if (request.sweeps.empty()) throw UsageError("sweep needs at least one --set NAME=V1,V2,...");
    PendingFile output(request.output);
    const TextureModule module = TextureModule::load(request.modulePath);

    // The swept parameters and their values, each checked against its type.
    struct Axis {
        std::string name;
        std::vector<std::string> values;
    };
    std::vector<Axis> axes;
    {
        const TextureObject probe = module.newObject();
        long swatches = 1;
        for (const std::string& sweep : request.sweeps) {
            const auto [name, list] = splitSetting(sweep);
            const ParameterInfo info = probe.parameter(resolveParameter(probe, name));
            Axis axis{*info.name, splitValueList(info, list)};
            for (const std::string& v : axis.values) parseValue(info, v);
            swatches *= static_cast<long>(axis.values.size());
            if (swatches > kMaxSwatches)
                throw UsageError("the sweep makes more than 256 swatches; expected at most 256 combinations");
            axes.push_back(std::move(axis));
        }
    }

    // Columns are the values of the first parameter, rows the combinations of the others.
    const int columns = static_cast<int>(axes[0].values.size());
    int rows = 1;
    for (std::size_t k = 1; k < axes.size(); ++k) rows *= static_cast<int>(axes[k].values.size());
    const int gap = 4;
    const int w = request.view.width, h = request.view.height;
    if (gap + columns * (w + gap) > kMaxSide || gap + rows * (h + gap) > kMaxSide)
        throw UsageError("the contact sheet would exceed 16384 pixels a side; expected smaller swatches");
    Image sheet(gap + columns * (w + gap), gap + rows * (h + gap));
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
            const TextureObject texture = configured(module, settings);
            const Image swatch = render(texture, request.view);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float* p = swatch.at(x, y);
                    float* q = sheet.at(gap + c * (w + gap) + x, gap + r * (h + gap) + y);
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
