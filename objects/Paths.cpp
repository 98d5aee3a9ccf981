// Folders, sub-object selection by name, and objects found, added and removed by path.
#include "objects/Paths.h"

namespace Orza {

String MakeFolder(const String& text) {
    if (text.empty()) return String();
    if (!paths::isPath(text)) return "./" + text + "/";
    if (text.text()[text.length() - 1] == '/') return text;
    return text + "/";
}

namespace paths {

String restAfter(const String& path, unsigned k) {
    const unsigned length = path.length();
    if (k >= length) return String();
    const String rest(path.text() + k, length - k);
    return path.find('/', k, x::npos) == x::npos ? rest : "./" + rest;
}

unsigned cutPosition(const String& identifier) {
    return identifier.empty() ? 3u : MakeFolder(identifier).length();
}

}  // namespace paths

// The first sub-object, in index order, whose folder begins the folder of
// name and whose type passes the filter (asked only after the folder matched).
unsigned Object::FindSubObject(const String& name, Type type) const {
    const unsigned n = GetSubObjects();
    const String key = MakeFolder(name);
    for (unsigned i = 0; i < n; ++i) {
        const String folder = MakeFolder(GetSubObjectIdentifier(i));
        if (paths::beginsWith(key, folder) && (type == TypeAny || GetSubObjectType(i) == type)) return i;
    }
    return x::npos;
}

Handle Object::GetObject(const String& path, Type type) const {
    const unsigned i = FindSubObject(path, type);
    if (i == x::npos) return Handle();
    const String rest = paths::restAfter(path, paths::cutPosition(GetSubObjectIdentifier(i)));
    if (rest.empty()) return GetSubObject(i);
    Handle next = GetSubObject(i);  // an empty slot answers through a default object of its own
    return (*next).GetObject(rest, type);
}

// The local step receives the whole path; a path descends when it declines.
bool Object::AddObject(const String& path, const Handle& handle, Type type) {
    if (AddSubObject(path, handle, type)) return true;
    if (!paths::isPath(path)) return false;
    const unsigned i = FindSubObject(path, type);
    if (i == x::npos) return false;
    const String rest = paths::restAfter(path, paths::cutPosition(GetSubObjectIdentifier(i)));
    Handle next = GetSubObject(i);
    return (*next).AddObject(rest, handle, type);
}

bool Object::RemoveObject(const String& path, Type type) {
    if (RemoveSubObject(path, type)) return true;
    if (!paths::isPath(path)) return false;
    const unsigned i = FindSubObject(path, type);
    if (i == x::npos) return false;
    const String rest = paths::restAfter(path, paths::cutPosition(GetSubObjectIdentifier(i)));
    Handle next = GetSubObject(i);
    return (*next).RemoveObject(rest, type);
}

}  // namespace Orza
