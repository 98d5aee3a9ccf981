// Path helpers shared by the path, parameter and message operations.
#ifndef VEXIL_OBJECTS_PATHS_H
#define VEXIL_OBJECTS_PATHS_H

#include "objects/Object.h"

namespace Orza::paths {

// Whether text begins with "./".
inline bool isPath(const String& text) noexcept { return text.equals("./", true, false, 2, 0); }

// Whether key begins with folder (an empty folder begins every key).
inline bool beginsWith(const String& key, const String& folder) noexcept {
    return key.equals(folder, true, false, folder.length(), 0);
}

// The part of path after its first k characters: a path again ("./" + rest)
// when a "/" follows, else a plain name (empty when nothing is left).
String restAfter(const String& path, unsigned k);

// Where the rest of a path begins once the sub-object with this identifier
// has been selected: after its folder, or after position 3 for an empty
// identifier, whose folder is empty.
unsigned cutPosition(const String& identifier);

}  // namespace Orza::paths

#endif  // VEXIL_OBJECTS_PATHS_H
