// Identity, life cycle, naming and sub-object slots.
#include "objects/Object.h"

namespace Orza {

Object::~Object() = default;

Object::Type Object::GetType() const { return TypeObject; }
String Object::GetLabel() const { return String(); }
String Object::GetVersion() const { return String(); }
String Object::GetDescription() const { return String(); }
bool Object::Init() { return true; }
bool Object::Shutdown() { return true; }
bool Object::Start() { return false; }
bool Object::Stop() { return false; }
bool Object::Pause(bool (*)(void*), void*) { return false; }
bool Object::Enable(bool) { return false; }
bool Object::IsEnabled() const { return true; }
float Object::GetProgress(String&) const { return 0.0f; }
bool Object::IsDegenerate() const { return false; }
void Object::Optimize() {}
void Object::CleanUp() {}
Handle Object::MakeCopy() const { return Handle(); }

Handle Object::MakeOptimizedCopy() const {
    Handle copy = MakeCopy();
    if (!copy.empty()) copy->Optimize();
    return copy;
}

unsigned Object::GetSubObjects() const { return 0; }
Handle* Object::GetSubObjectReference(unsigned) { return nullptr; }

// Slots are the derived class's; the const form only reads through the other.
const Handle* Object::GetSubObjectReference(unsigned i) const {
    return const_cast<Object*>(this)->GetSubObjectReference(i);
}

Handle Object::GetSubObject(unsigned i) const {
    const Handle* slot = GetSubObjectReference(i);
    return slot ? *slot : Handle();
}

Handle Object::GetSubObject(const String& name, Type type) const {
    const unsigned i = FindSubObject(name, type);
    if (i == x::npos) return Handle();
    const Handle* slot = const_cast<Object*>(this)->GetSubObjectReference(i);
    return slot ? *slot : Handle();
}

// The identifier and type of a slot are those of its object; an empty slot
// answers through a default object made for the call (and gone with it).
String Object::GetSubObjectIdentifier(unsigned i) const {
    Handle slot = GetSubObject(i);
    return (*slot).GetName();
}

Object::Type Object::GetSubObjectType(unsigned i) const {
    Handle slot = GetSubObject(i);
    return (*slot).GetType();
}

Handles Object::GetSubObjectList() const {
    const unsigned n = GetSubObjects();
    Handles list(n);
    for (unsigned i = 0; i < n; ++i) list[i] = GetSubObject(i);
    return list;
}

Names Object::GetSubObjectIdentifierList() const {
    const unsigned n = GetSubObjects();
    Names list(n);
    for (unsigned i = 0; i < n; ++i) list[i] = GetSubObjectIdentifier(i);
    return list;
}

// Only an object of the slot's type replaces it. Reading the old type through
// the slot's own handle leaves a default object in an empty slot.
bool Object::SetSubObject(unsigned i, const Handle& handle) {
    Handle* slot = GetSubObjectReference(i);
    if (!slot) return false;
    const Type oldType = (**slot).GetType();
    const Type newType = (*handle).GetType();
    if (oldType != newType) return false;
    *slot = handle;
    return true;
}

bool Object::SetSubObject(Handle& which, const Handle& handle) {
    const Type oldType = (*which).GetType();
    const Type newType = (*handle).GetType();
    if (oldType != newType) return false;
    const unsigned n = GetSubObjects();
    for (unsigned i = 0; i < n; ++i) {
        Handle* slot = GetSubObjectReference(i);
        if (slot && slot->shared() == which.shared()) {
            *slot = handle;
            return true;
        }
    }
    return false;
}

// The name selects the slot (with the object's own type as the filter, or
// type for an empty handle); the object keeps its own name.
bool Object::AddSubObject(const String& name, const Handle& handle, Type type) {
    const Type filter = handle.empty() ? type : (*handle).GetType();
    const unsigned i = FindSubObject(name, filter);
    if (i == x::npos) return false;
    Handle* slot = GetSubObjectReference(i);
    if (!slot) return false;
    *slot = handle;  // an empty handle empties the slot
    return true;
}

bool Object::RemoveSubObject(const String& name, Type type) {
    const unsigned i = FindSubObject(name, type);
    return i != x::npos && RemoveSubObject(i);
}

bool Object::RemoveSubObject(unsigned i) {
    Handle* slot = GetSubObjectReference(i);
    if (!slot) return false;
    *slot = Handle();
    return true;
}

unsigned Object::RemoveAllSubObjects() {
    unsigned removed = 0;
    for (unsigned i = GetSubObjects(); i-- > 0;) removed += RemoveSubObject(i) ? 1u : 0u;
    return removed;
}

String Object::GetName() const { return actualName.empty() ? GetLabel() : actualName; }
void Object::SetName(const String& newName) { actualName = newName; }

bool Object::CheckName(const String& candidate) const {
    const String own = actualName.empty() ? GetLabel() : actualName;
    return own.equals(candidate, true, false, x::npos, 0);
}

const String& Object::GetActualName() const { return actualName; }
String& Object::GetActualName() { return actualName; }

}  // namespace Orza
