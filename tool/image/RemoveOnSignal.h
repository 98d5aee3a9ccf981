// One file that SIGINT, SIGTERM or SIGHUP removes before the signal ends the
// process: a named temporary file must not outlive an interrupted render.
#ifndef VEXIL_TOOL_IMAGE_REMOVE_ON_SIGNAL_H
#define VEXIL_TOOL_IMAGE_REMOVE_ON_SIGNAL_H

#include <string>

namespace vexil::host {

// From now on, until keepOnSignal(), those signals unlink path and then end
// the process by the same signal with its default action (so a shell sees
// 128 + signal). A signal that was ignored when this is called stays ignored.
// One file at a time: a second call replaces the first path.
void removeOnSignal(const std::string& path);

// Around the making of a named file, before its name is known: from
// namingFile() a signal is held, and namedFile() (or removeOnSignal, which
// calls it) raises it again, so that none falls between the file and its
// removal, on whichever thread it arrives.
void namingFile();
void namedFile();

// Forgets the path and puts the signals' previous handling back.
void keepOnSignal();

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_REMOVE_ON_SIGNAL_H
