// vexil compare: per-pixel channel differences of two images as placed in
// their display windows (tool/image/ImageDifference.h), with a verdict in the
// exit status, and a status of its own when the report cannot be written.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/cli/CommandLine.h"
#include "tool/cli/Commands.h"
#include "tool/cli/CompareStatus.h"
#include "tool/cli/ImageOptions.h"
#include "tool/cli/StandardOutput.h"
#include "tool/image/ImageDifference.h"
#include "tool/image/ImageFile.h"
#include "tool/image/SameFile.h"
#include "tool/settings/Json.h"

namespace vexil::host {

namespace {

// Runs before any file is opened, so a bad value leaves as a UsageError and never gets one of
// compare's own statuses. The range tests are written as negated comparisons because a NaN
// compares false with everything: !(fail >= 0.0) refuses NaN, where fail < 0.0 would let it
// through.
void checkRequest(const CompareRequest& r) {
    // Unlike --warn and --hardfail, --fail must be finite: it has no "off" state, and both reports
    // print its threshold and count unconditionally.
    if (!(r.fail >= 0.0) || !std::isfinite(r.fail)) throw UsageError("invalid --fail; expected a difference of 0 or more");
    if (!(r.failPercent >= 0.0 && r.failPercent <= 100.0))
        throw UsageError("invalid --failpercent; expected 0 to 100");
    // An infinite --warn or --hardfail is the default: no such limit.
    if (!(r.warn >= 0.0)) throw UsageError("invalid --warn; expected a difference of 0 or more");
    if (!(r.warnPercent >= 0.0 && r.warnPercent <= 100.0))
        throw UsageError("invalid --warnpercent; expected 0 to 100");
    if (!(r.hardfail >= 0.0)) throw UsageError("invalid --hardfail; expected a difference of 0 or more");
    // A factor of 0 would make every finite difference black and a negative one would turn the
    // absolute differences negative, so both are refused along with NaN and infinity.
    if (!(r.scale > 0.0) || !std::isfinite(r.scale))
        throw UsageError("invalid --scale; expected a factor greater than 0");
    if (r.output.empty()) {
        // Only the values are looked at, not whether an option was given: anything other than 8
        // bits, not linear and Float must have come from an option that has no image to act on.
        // The Float here has to agree with the default type text in addCompareCommand, or a plain
        // compare without -o would be refused.
        if (r.png.depth != 8 || r.png.linear || r.exr.type != ExrPixelType::Float)
            throw UsageError("--depth, --linear and --type apply to the difference image; name it with -o");
        return;
    }
    checkPngEncoding(r.png, r.output);
    checkExrEncoding(r.exr, r.output);
    // Has to come before runCompare makes the PendingFile for the output and reads the inputs,
    // while nothing has been touched yet.
    checkOutputIsNoInput("compare", r.output, {r.a, r.b});
}

// Used by the text report alone, and only for statuses that judge returns. Different sizes print
// their own FAILURE line and an unreadable image prints no text report, so the default stands for
// kCompareFailure.
const char* verdictWord(int status) {
    switch (status) {
        case kComparePass: return "PASS";
        case kCompareWarning: return "WARNING";
        default: return "FAILURE";
    }
}

// The words of the JSON "verdict" field, finer than verdictWord's. The default covers
// kCompareUnreadable; kCompareReportUnwritten never gets here, because report() chooses it only
// after the text has been built and the write has failed.
const char* verdictName(int status) {
    switch (status) {
        case kComparePass: return "pass";
        case kCompareWarning: return "warning";
        case kCompareFailure: return "failure";
        case kCompareDifferentSizes: return "different sizes";
        default: return "unreadable";
    }
}

// Starting with 100.0 keeps the arithmetic in floating point: 1 of 8 pixels gives 12.5, where
// count / pixels in integers would give 0. No pixels at all count as 0 percent, which avoids a NaN
// that would compare false with every limit.
double percentOf(long long count, long long pixels) { return pixels ? 100.0 * count / pixels : 0.0; }

// What the comparison found, for either form of the report.
struct Outcome {
    int status = kComparePass;
    // Both point at images that runCompare owns, and stay null until that image has been read. A
    // report must therefore be made before runCompare returns, and must expect either to be null
    // when the status is kCompareUnreadable.
    const PlacedImage* a = nullptr;
    const PlacedImage* b = nullptr;
    ImageDifference difference;  // when the sizes agree
    std::string error;           // when unreadable
};

// The verdict, worst first: a failure, then a warning.
int judge(const CompareRequest& r, const ImageDifference& d) {
    // The indexes follow the order in which runCompare hands the thresholds to measureDifference:
    // fail, warn, hardfail. Change one and the other must follow.
    const long long failed = d.beyond[0], warned = d.beyond[1], hardFailed = d.beyond[2];
    // The comparison is strict, so reaching the allowance still passes: with --failpercent 1 and
    // 200 pixels, 2 failing pixels are 1% and pass, 3 are 1.5% and fail. With the default of 0 a
    // single failing pixel is enough. --hardfail has no allowance, so one pixel beyond it decides
    // whatever the percentage.
    if (percentOf(failed, d.pixels) > r.failPercent || hardFailed > 0) return kCompareFailure;
    if (percentOf(warned, d.pixels) > r.warnPercent) return kCompareWarning;
    return kComparePass;
}

// printf's formatting, appended to out.
[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...) {
    // A longer result is cut to 511 characters, so the calls here pass only numbers and fixed
    // words. Text of unbounded length, such as a path, should be appended to the string directly.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    out += line;
}

// Not called for kCompareUnreadable: past the size check it takes the difference as measured, and
// in the size check it follows both image pointers without a null test.
std::string textReport(const CompareRequest& r, const Outcome& o) {
    std::string out;
    if (o.status == kCompareDifferentSizes) {
        appendf(out, "images differ in size: %dx%d and %dx%d\nFAILURE\n", o.a->place.fullWidth, o.a->place.fullHeight,
                o.b->place.fullWidth, o.b->place.fullHeight);
        return out;
    }
    const ImageDifference& d = o.difference;
    const DifferenceSummary& all = d.overall;
    appendf(out, "max difference %.6g at (%d, %d), mean difference %.6g\n", all.max, all.maxX, all.maxY, all.mean);
    appendf(out, "rms difference %.6g, PSNR %.6g dB\n", all.rms, all.psnr);
    for (int c = 0; c < 3; ++c) {
        const DifferenceSummary& s = d.channels[c];
        appendf(out, "channel %c: max %.6g at (%d, %d), mean %.6g, rms %.6g, PSNR %.6g dB\n", "RGB"[c], s.max, s.maxX,
                s.maxY, s.mean, s.rms, s.psnr);
    }
    appendf(out, "%lld of %lld pixels (%.3g%%) differ by more than %g\n", d.beyond[0], d.pixels,
            percentOf(d.beyond[0], d.pixels), r.fail);
    // A threshold that is off gets no line here, while the JSON form keeps its key and writes
    // null.
    if (std::isfinite(r.warn))
        appendf(out, "%lld of %lld pixels (%.3g%%) differ by more than %g (--warn)\n", d.beyond[1], d.pixels,
                percentOf(d.beyond[1], d.pixels), r.warn);
    // No percentage is given since none is weighed: any count above 0 is a failure.
    if (std::isfinite(r.hardfail))
        appendf(out, "%lld of %lld pixels differ by more than %g (--hardfail)\n", d.beyond[2], d.pixels, r.hardfail);
    appendf(out, "%s\n", verdictWord(o.status));
    return out;
}

std::string jsonSummary(const DifferenceSummary& s) {
    return "{\"max\": " + jsonDouble(s.max) + ", \"max_at\": [" + std::to_string(s.maxX) + ", " +
           std::to_string(s.maxY) + "], \"mean\": " + jsonDouble(s.mean) + ", \"rms\": " + jsonDouble(s.rms) +
           ", \"psnr\": " + jsonDouble(s.psnr) + "}";
}

// An image's size is its display window's.
std::string jsonImage(const std::string& path, const PlacedImage* image) {
    // An image that was not read has only its path. If the second of two images fails to load, "a"
    // still carries its width and height and "b" does not.
    std::string out = "{\"path\": " + jsonString(path);
    if (image)
        out += ", \"width\": " + std::to_string(image->place.fullWidth) +
               ", \"height\": " + std::to_string(image->place.fullHeight);
    return out + "}";
}

// A threshold that is off (infinite) and what it would have counted are null.
std::string jsonLimit(double threshold) { return std::isfinite(threshold) ? jsonDouble(threshold) : "null"; }
std::string jsonCount(double threshold, long long count) {
    return std::isfinite(threshold) ? std::to_string(count) : "null";
}
std::string jsonPercentOf(double threshold, long long count, long long pixels) {
    return std::isfinite(threshold) ? jsonDouble(percentOf(count, pixels)) : "null";
}

// The keys depend on the status. Verdict, status, "a" and "b" are there in every case; an
// unreadable image adds only "error", different sizes add nothing, and the other three verdicts
// add the measurements. Each later piece starts with its own comma, so the object stays well
// formed wherever it stops.
std::string jsonReport(const CompareRequest& r, const Outcome& o) {
    std::string out = "{\"verdict\": " + jsonString(verdictName(o.status)) + ", \"status\": " +
                      std::to_string(o.status) + ", \"a\": " + jsonImage(r.a, o.a) + ", \"b\": " + jsonImage(r.b, o.b);
    if (o.status == kCompareUnreadable) {
        out += ", \"error\": " + jsonString(o.error);
    } else if (o.status != kCompareDifferentSizes) {
        const ImageDifference& d = o.difference;
        out += ", \"pixels\": " + std::to_string(d.pixels) + ", \"overall\": " + jsonSummary(d.overall) +
               ", \"channels\": {\"R\": " + jsonSummary(d.channels[0]) + ", \"G\": " + jsonSummary(d.channels[1]) +
               ", \"B\": " + jsonSummary(d.channels[2]) + "}";
        out += ", \"fail\": {\"threshold\": " + jsonDouble(r.fail) + ", \"percent\": " + jsonDouble(r.failPercent) +
               ", \"pixels\": " + std::to_string(d.beyond[0]) +
               ", \"pixels_percent\": " + jsonDouble(percentOf(d.beyond[0], d.pixels)) + "}";
        out += ", \"warn\": {\"threshold\": " + jsonLimit(r.warn) + ", \"percent\": " + jsonDouble(r.warnPercent) +
               ", \"pixels\": " + jsonCount(r.warn, d.beyond[1]) +
               ", \"pixels_percent\": " + jsonPercentOf(r.warn, d.beyond[1], d.pixels) + "}";
        out += ", \"hardfail\": {\"threshold\": " + jsonLimit(r.hardfail) +
               ", \"pixels\": " + jsonCount(r.hardfail, d.beyond[2]) + "}";
        // A verdict with measurements is reported only after the commit in runCompare has
        // succeeded, so a path here names an image that was written. A failed write is reported as
        // unreadable and never reaches this branch.
        out += ", \"difference_image\": " + (r.output.empty() ? std::string("null") : jsonString(r.output));
    }
    return out + "}\n";
}

// The report on standard output, and the status: the verdict's, or
// kCompareReportUnwritten when the report did not arrive, since a pipeline
// that reads it would otherwise take a missing report for the verdict.
int report(const CompareRequest& r, const Outcome& o) {
    // In text form an unreadable image leaves standard output empty, since runCompare has already
    // put the message on standard error; with --json the same message is also in the object.
    const std::string text = r.json ? jsonReport(r, o) : o.status != kCompareUnreadable ? textReport(r, o) : "";
    return writeStandardOutput(text) ? o.status : kCompareReportUnwritten;
}

}  // namespace

// Checks the request, reads both images, compares sizes, measures, judges and writes the
// difference image, with the report last so that it tells how all of that went. Only a
// RuntimeError becomes status 5; the UsageErrors of checkRequest are raised outside the try blocks
// and go to the caller.
int runCompare(const CompareRequest& request) {
    checkRequest(request);
    Outcome outcome;
    // An image that cannot be read, or a difference image that cannot be
    // made, leaves no verdict: a status of its own, apart from "differs".
    const auto unreadable = [&](const RuntimeError& error) {
        std::cerr << "vexil: " << error.what() << "\n";
        outcome.status = kCompareUnreadable;
        outcome.error = error.what();
        return report(request, outcome);
    };
    // Stays empty without -o. It is declared outside the try block because the file is opened
    // there but committed only after the verdict.
    std::optional<PendingFile> output;
    PlacedImage a, b;
    try {
        if (!request.output.empty()) output.emplace(request.output);  // an unusable output fails before any work
        a = readPlacedImage(request.a);
        outcome.a = &a;
        b = readPlacedImage(request.b);
        outcome.b = &b;
    } catch (const RuntimeError& error) {
        return unreadable(error);
    }

    // Only the display windows must agree, not the pixels each file stores. Width and height are
    // compared separately: 640x480 and 480x640 have equally many pixels but cannot be matched.
    // Returning here leaves the output uncommitted.
    if (a.place.fullWidth != b.place.fullWidth || a.place.fullHeight != b.place.fullHeight) {
        outcome.status = kCompareDifferentSizes;
        return report(request, outcome);
    }
    outcome.difference = measureDifference(a, b, {request.fail, request.warn, request.hardfail});
    // Provisional while a difference image is still to be written: if that fails, unreadable()
    // replaces even a pass with status 5.
    outcome.status = judge(request, outcome.difference);
    if (output) {
        // The image is written whatever the verdict, a pass included. The size error thrown inside
        // is caught by this same block, so it ends in status 5 like a failed write.
        try {
            // The difference image is the frame, which may be larger than the pixels of either file.
            if (a.place.fullWidth > kMaxSide || a.place.fullHeight > kMaxSide)
                throw RuntimeError("cannot write " + request.output + ": the difference image would be " +
                                   std::to_string(a.place.fullWidth) + "x" + std::to_string(a.place.fullHeight) +
                                   " pixels, the images' display window; at most " + std::to_string(kMaxSide) +
                                   " a side are written");
            output->commit(differenceImage(a, b, request.scale), request.png, request.exr);
        } catch (const RuntimeError& error) {
            return unreadable(error);
        }
    }
    return report(request, outcome);
}

// The shared options go unused because compare loads no module, so it has no --module.
Command addCompareCommand(CLI::App& app, SharedOptions&) {
    struct Options {
        CompareRequest request;
        std::string type = "float";
    };
    // CLI11 keeps references to these fields and fills them during the parse, after this function
    // has returned. The run function's copy of the pointer keeps them alive until then.
    const auto options = std::make_shared<Options>();
    CompareRequest& comparison = options->request;
    CLI::App* compare =
        app.add_subcommand("compare", "Compare two images; the exit status is the verdict (0 within the thresholds)");
    compare->add_option("a", comparison.a, "First image")->required();
    compare->add_option("b", comparison.b, "Second image")->required();
    compare->add_option("--fail", comparison.fail, "A pixel fails when a channel differs by more than this")
        ->capture_default_str();
    compare->add_option("--failpercent", comparison.failPercent, "Percentage of pixels allowed to fail")
        ->capture_default_str();
    // The default is infinity, so the help text describes it in words instead of capturing the
    // value as the finite options do.
    compare->add_option("--hardfail", comparison.hardfail,
                        "Fail when any pixel's channel differs by more than this (default: no such limit)");
    compare->add_option("--warn", comparison.warn,
                        "A pixel warns when a channel differs by more than this (default: no warnings)");
    compare->add_option("--warnpercent", comparison.warnPercent, "Percentage of pixels allowed to warn")
        ->capture_default_str();
    compare->add_option("-o,--output", comparison.output,
                        "Difference image .png or .exr: each channel's absolute difference times --scale");
    compare->add_option("--scale", comparison.scale, "Factor of the difference image's values")->capture_default_str();
    addPngEncoding(*compare, comparison.png);
    addExrType(*compare, options->type);
    compare->add_flag("--json", comparison.json, "Print the result as one JSON object");
    compare->footer(kCompareStatusHelp);
    return {compare, [options] {
                // The type's text is known only after the parse, so it is converted here, and
                // before runCompare, whose checks look at the result.
                options->request.exr = exrEncodingOf(options->type);
                return runCompare(options->request);
            }};
}

}  // namespace vexil::host
