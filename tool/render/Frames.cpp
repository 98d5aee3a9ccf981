#include "tool/render/Frames.h"

#include <algorithm>

#include "tool/base/Errors.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

bool readFrameNumber(const std::string& text, int& out) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && readNumber(text, out) && out <= kMaxFrame;
}

std::string padded(int value, std::size_t digits) {
    std::string text = std::to_string(value);
    return text.size() < digits ? std::string(digits - text.size(), '0') + text : text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::vector<int> chooseFrames(const FrameText& text) {
    int first = 0, last = 0, by = 1;
    const bool ranged = !text.frames.empty();
    if (ranged) {
        const auto steps = splitAt(text.frames, ':');
        const auto ends = splitAt(steps[0], '-');
        if (steps.size() > 2 || ends.size() != 2 || !readFrameNumber(ends[0], first) || !readFrameNumber(ends[1], last) ||
            first > last || (steps.size() == 2 && (!readFrameNumber(steps[1], by) || by < 1)))
            throw UsageError("invalid --frames \"" + text.frames + "\"; expected A-B or A-B:STEP, 0 <= A <= B <= " +
                             std::to_string(kMaxFrame) + ", STEP at least 1");
    }
    if (!text.frame.empty()) {
        int frame = 0;
        if (!readFrameNumber(text.frame, frame))
            throw UsageError("invalid --frame \"" + text.frame + "\"; expected a frame number from 0 to " +
                             std::to_string(kMaxFrame));
        if (ranged && (frame < first || frame > last || (frame - first) % by != 0))
            throw UsageError("--frame " + text.frame + " is not a frame of --frames " + text.frames);
        return {frame};
    }
    std::vector<int> frames;
    if (ranged)
        for (int f = first; f <= last; f += by) frames.push_back(f);
    return frames;
}

float frameSlice(float slice, double sliceStep, int frame) {
    return static_cast<float>(static_cast<double>(slice) + frame * sliceStep);
}

std::string outputName(const std::string& pattern, std::optional<int> frame, std::optional<TileNumber> tile) {
    std::string name = pattern;
    if (tile) {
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
            std::size_t run = 0;
            while (k < name.size() && name[k] == '#') ++run, ++k;
            expanded += padded(*frame, run);
        }
        name = expanded;
    }
    return name;
}

void checkOutputPattern(const std::string& pattern, std::size_t frameCount) {
    if (frameCount > 1 && pattern.find('#') == std::string::npos)
        throw UsageError("--frames renders " + std::to_string(frameCount) + " frames into " + pattern +
                         "; put '#' in the output name where the frame number goes (render.####.exr)");
}

}  // namespace vexil::host
