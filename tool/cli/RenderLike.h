// vexil render --like IMAGE: the render that an image's record of how it was
// made stands for, under what the command line gives besides: its --set
// options after the recorded parameters, each view option it names in place
// of the recorded one, and a window or frames in place of the recorded window
// or frame, and a --colorspace in place of the recorded colour conversion.
// The module comes from --module as always, and must be the one that made
// the image; a recorded conversion needs the config it was made with.
#ifndef VEXIL_TOOL_RENDER_RENDER_LIKE_H
#define VEXIL_TOOL_RENDER_RENDER_LIKE_H

#include <string>

#include "host/TextureModule.h"
#include "tool/cli/Commands.h"
#include "tool/render/Record.h"

namespace vexil::host {

// The request with record's parameters, view, window and frame; a
// RuntimeError when the record is a sweep sheet's, holds what this tool does
// not know, was edited, holds a view it does not read, or puts the pixels
// elsewhere than the file holds them (Record::pixelsMismatch); a UsageError
// for a view option of the command line that does not read, or for frames
// over a frame's record without --slice.
RenderRequest likeRequest(const RenderRequest& commandLine, const Record& record);

// A RuntimeError unless module has the record's name and version.
void checkSameModule(const Record& record, const TextureModule& module, const std::string& image);

// The same module, and the record's parameters as it takes them, each once
// (tool/render/RecordCheck.h): a RuntimeError naming the image otherwise, so
// that a record no --set could give is the file's fault, not the command line's.
void checkRecordedRender(const Record& record, const TextureModule& module, const std::string& image);

// The record's cosine against the module's (host/Battery.h's cosineOf): the
// same, nothing; another, a warning that the pixels may differ where the two
// round differently, or with exact a RuntimeError naming the image.
void checkRecordedCosine(const Record& record, const TextureModule& module, const std::string& image, bool exact);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RENDER_LIKE_H
