// Messages across the tree: the parameter side's descent and lists applied to
// the message hooks.
#include "objects/Descent.h"

namespace Orza {

Names Object::GetLocalMessageList(ObjectStack*) const { return Names(); }

bool Object::IsLocalMessage(const String& name, ObjectStack* stack) const {
    return descent::listed(GetLocalMessageList(stack), name);
}

bool Object::ParseLocalMessage(const String&, ObjectStack*) { return false; }
String Object::GetLocalMessageDescription(const String&, ObjectStack*) const { return String(); }

Names Object::GetMessageList(ObjectStack* stack) const {
    return descent::fullList(*this, GetLocalMessageList(stack), stack,
                             [&](const Object& sub) { return sub.GetMessageList(stack); });
}

// The local test sees no chain: it is asked with a null stack.
bool Object::IsMessage(const String& name, ObjectStack* stack) const {
    if (IsLocalMessage(name, nullptr)) return true;
    return descent::descend(*this, name, stack, false,
                            [&](const Object& sub, const String& rest) { return sub.IsMessage(rest, stack); });
}

// Taken by one object only: the first along the path that accepts it.
bool Object::ParseMessage(const String& name, ObjectStack* stack) {
    if (ParseLocalMessage(name, stack)) return true;
    return descent::descend(*this, name, stack, false,
                            [&](Object& sub, const String& rest) { return sub.ParseMessage(rest, stack); });
}

String Object::GetMessageDescription(const String& name, ObjectStack* stack) const {
    if (IsLocalMessage(name, stack)) return GetLocalMessageDescription(name, stack);
    return descent::descend(*this, name, stack, String(), [&](const Object& sub, const String& rest) {
        return sub.GetMessageDescription(rest, stack);
    });
}

}  // namespace Orza
