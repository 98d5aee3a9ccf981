/*
 * Turns the frame options into frame numbers, slices and output names. chooseFrames and
 * chooseSliceStep read the texts and throw UsageError on bad ones, frameSlice places a frame in z,
 * and outputName fills a pattern in. checkOutputPattern looks for the same marks, {i} and '#',
 * that outputName replaces, so a change to either mark must be made in both.
 */
#include "tool/render/Frames.h"

#include <algorithm>

#include "tool/base/Errors.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

// The first character must be a digit, so a sign or a leading space is refused whatever readNumber
// would accept.
bool readFrameNumber(const std::string& text, int& out) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && readNumber(text, out) && out <= kMaxFrame;
}

// Pads but never cuts: 7 in four digits is 0007, while 12345 in three stays 12345.
std::string padded(int value, std::size_t digits) {
    std::string text = std::to_string(value);
    return text.size() < digits ? std::string(digits - text.size(), '0') + text : text;
}

// Where the name's extension begins (its end when it has none).
std::size_t extensionAt(const std::string& path) {
    // A dot ahead of the last slash belongs to a directory, so "out.d/bake" has no extension and
    // the result is the path's length.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
}

// The search goes on after the inserted text, so a replacement that contains the mark cannot loop.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The pattern with "{i}" (and "{n}" where it has none) ahead of its extension.
std::string withTileNumber(const std::string& pattern) {
    // "bake-{n}.exr" becomes "bake-{i}-of-{n}.exr", and "bake.exr" becomes
    // "bake.tile-{i}-of-{n}.exr".
    const std::size_t count = pattern.find("{n}");
    if (count != std::string::npos) return pattern.substr(0, count) + "{i}-of-{n}" + pattern.substr(count + 3);
    const std::size_t at = extensionAt(pattern);
    return pattern.substr(0, at) + ".tile-{i}-of-{n}" + pattern.substr(at);
}

// The pattern with a run of '#' ahead of its extension.
std::string withFrameNumber(const std::string& pattern) {
    const std::size_t at = extensionAt(pattern);
    return pattern.substr(0, at) + ".####" + pattern.substr(at);
}

}  // namespace

std::vector<int> chooseFrames(const FrameText& text) {
    int first = 0, last = 0, by = 1;
    const bool ranged = !text.frames.empty();
    if (ranged) {
        // "0-10:4" splits into "0-10" and "4", then "0" and "10". The counts are tested ahead of
        // ends[1] and steps[1], so neither is read when it is not there. Without a step, by stays
        // 1.
        const auto steps = splitAt(text.frames, ':');
        const auto ends = splitAt(steps[0], '-');
        if (steps.size() > 2 || ends.size() != 2 || !readFrameNumber(ends[0], first) || !readFrameNumber(ends[1], last) ||
            first > last || (steps.size() == 2 && (!readFrameNumber(steps[1], by) || by < 1)))
            throw UsageError("invalid --frames \"" + text.frames + "\"; expected A-B or A-B:STEP, 0 <= A <= B <= " +
                             std::to_string(kMaxFrame) + ", STEP at least 1");
    }
    if (!text.frame.empty()) {
        int frame = 0;
        // The number is read before the clash with --frames is looked at, so a malformed --frame
        // is reported as such even when both are given.
        if (!readFrameNumber(text.frame, frame))
            throw UsageError("invalid --frame \"" + text.frame + "\"; expected a frame number from 0 to " +
                             std::to_string(kMaxFrame));
        if (ranged)
            throw UsageError("--frames " + text.frames + " and --frame " + text.frame +
                             " both choose the frames; give --frames for a sequence, or --frame alone for one frame of it");
        return {frame};
    }
    // 0-10:4 gives 0, 4 and 8; the last frame is included only when a step lands on it. f and by
    // are each at most kMaxFrame, so the sum past the end cannot overflow an int.
    std::vector<int> frames;
    if (ranged)
        for (int f = first; f <= last; f += by) frames.push_back(f);
    return frames;
}

double chooseSliceStep(const FrameText& text, const std::string& sliceStep) {
    // The default goes through the same parser as a given text, so leaving the option out and
    // writing 0.05 yield the same double.
    if (sliceStep.empty()) return parseFiniteFloat("--slice-step", kDefaultSliceStep);
    if (text.frames.empty() && text.frame.empty())
        throw UsageError("--slice-step " + sliceStep +
                         " is the z from one frame to the next, and no frames are asked for; give --frames or --frame, "
                         "or no --slice-step");
    return parseFiniteFloat("--slice-step", sliceStep);
}

// The step is multiplied, not added up frame by frame, so no rounding error gathers along a
// sequence.
float frameSlice(float slice, double sliceStep, int frame) {
    return static_cast<float>(static_cast<double>(slice) + frame * sliceStep);
}

std::string outputName(const std::string& pattern, std::optional<int> frame, std::optional<TileNumber> tile) {
    std::string name = pattern;
    if (tile) {
        // 16 tiles give three digits and 1200 give four, so the index and the count are equally
        // wide and names sort in tile order.
        const std::size_t digits = std::max<std::size_t>(3, std::to_string(tile->count).size());
        replaceAll(name, "{i}", padded(tile->index, digits));
        replaceAll(name, "{n}", padded(tile->count, digits));
    }
    if (frame) {
        std::string expanded;
        for (std::size_t k = 0; k < name.size();) {
            if (name[k] != '#') {
                expanded += name[k++];
                continue;
            }
            // The run's length is the least width: "####" with frame 42 gives 0042, "##" with 123
            // gives 123. Separate runs each get the number.
            std::size_t run = 0;
            while (k < name.size() && name[k] == '#') ++run, ++k;
            expanded += padded(*frame, run);
        }
        name = expanded;
    }
    return name;
}

void checkOutputPattern(const std::string& pattern, std::size_t frameCount, std::optional<TileNumber> tile) {
    const bool numbersTiles = pattern.find("{i}") != std::string::npos;
    const bool numbersFrames = pattern.find('#') != std::string::npos;
    // Worked out ahead of the tile check so that one message can mend both faults: "bake.exr" is
    // answered with "bake.tile-{i}-of-{n}.####.exr".
    const bool framesShareIt = frameCount > 1 && !numbersFrames;
    if (tile && tile->count > 1 && !numbersTiles) {
        const std::string working = withTileNumber(pattern);
        throw UsageError("tile " + std::to_string(tile->index) + " of " + std::to_string(tile->count) + " would write " +
                         pattern + ", as every other tile would; put {i} in the output name where the tile's index goes: -o " +
                         (framesShareIt ? withFrameNumber(working) : working));
    }
    if (framesShareIt)
        throw UsageError("--frames renders " + std::to_string(frameCount) + " frames into " + pattern +
                         "; put '#' in the output name where the frame number goes: -o " + withFrameNumber(pattern));
}

}  // namespace vexil::host
