// The walk shared by the parameter and message operations of the tree.
#ifndef VEXIL_OBJECTS_DESCENT_H
#define VEXIL_OBJECTS_DESCENT_H

#include "objects/ObjectStack.h"
#include "objects/Paths.h"

namespace Orza::descent {

// This object on top of the stack for the time of a descent. The entry goes
// again on every way out, also when a hook throws, so that the caller always
// gets its stack back as it gave it.
class StackEntry {
public:
    StackEntry(ObjectStack* stack, const Object* self) : stack_(stack) {
        if (stack_) stack_->objects.insert(stack_->objects.size(), self, x::npos);
    }
    ~StackEntry() {
        if (stack_ && !stack_->objects.empty()) stack_->objects.pop();
    }
    StackEntry(const StackEntry&) = delete;
    StackEntry& operator=(const StackEntry&) = delete;

private:
    ObjectStack* stack_;
};

// Whether names holds name as a whole string, case-sensitively: the local
// membership test of parameters and messages alike.
inline bool listed(const Names& names, const String& name) noexcept {
    for (const String& entry : names)
        if (entry.equals(name, true, false, x::npos, 0)) return true;
    return false;
}

// Whether name is a path whose first folder is present and not empty:
// "./" and a "/" after position 2.
inline bool hasFirstFolder(const String& name) noexcept {
    if (!paths::isPath(name)) return false;
    const unsigned slash = name.find('/', 2, x::npos);
    return slash != x::npos && slash != 2;
}

// Hands name on to the first sub-object, in index order, whose folder begins
// it, with this object on the stack: call(subObject, rest) gives the answer.
// No match gives notFound. Sub-objects without an identifier take no part:
// their folder is empty and would match every path, sending it to whichever
// unnamed object comes first.
template <typename Answer, typename Call>
Answer handDown(const Object& self, const String& name, ObjectStack* stack, Answer notFound, Call call) {
    const unsigned n = self.GetSubObjects();
    const StackEntry entry(stack, &self);
    for (unsigned i = 0; i < n; ++i) {
        const String identifier = self.GetSubObjectIdentifier(i);
        if (identifier.empty()) continue;
        const String folder = MakeFolder(identifier);
        if (!paths::beginsWith(name, folder)) continue;
        Handle next = self.GetSubObject(i);  // an empty slot answers through a default object of its own
        return call(*next, paths::restAfter(name, folder.length()));
    }
    return notFound;
}

// The path part of a tree operation, after its local step has declined.
template <typename Answer, typename Call>
Answer descend(const Object& self, const String& name, ObjectStack* stack, Answer notFound, Call call) {
    if (!hasFirstFolder(name)) return notFound;
    return handDown(self, name, stack, std::move(notFound), call);
}

// A cluster of the names of the whole tree below self: its own names, then
// each named sub-object's full list with the sub-object's folder in front,
// depth first. listOf(object) asks an object for its full list.
template <typename ListOf>
Names fullList(const Object& self, Names own, ObjectStack* stack, ListOf listOf) {
    Names result;
    result.insert(0, own.size(), own.data(), x::npos);  // owned storage, whatever the hook returned
    const unsigned n = self.GetSubObjects();
    const StackEntry entry(stack, &self);
    for (unsigned i = 0; i < n; ++i) {
        const String identifier = self.GetSubObjectIdentifier(i);
        if (identifier.empty()) continue;  // as in handDown: an unnamed sub-object has no folder to list under
        const String folder = MakeFolder(identifier);
        Handle next = self.GetSubObject(i);
        const Names entries = listOf(*next);
        for (const String& e : entries) {
            const bool path = paths::isPath(e);
            const String rewritten =
                path ? folder + String(e.text() + 2, e.length() - 2) : folder + e;
            result.insert(result.size(), rewritten, x::npos);
        }
    }
    return result;
}

}  // namespace Orza::descent

#endif  // VEXIL_OBJECTS_DESCENT_H
