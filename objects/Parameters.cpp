// Parameters across the tree: the local hooks of an object without
// parameters, and the tree operations that try the local step first and
// otherwise hand the rest of a path to the sub-object it names.
#include "objects/Descent.h"

namespace Orza {

Names Object::GetLocalParameterList(ObjectStack*) const { return Names(); }

bool Object::IsLocalParameter(const String& name, ObjectStack* stack) const {
    return descent::listed(GetLocalParameterList(stack), name);
}

bool Object::GetLocalParameter(const String&, Variable&, ObjectStack*) const { return false; }
bool Object::SetLocalParameter(const String&, const Variable&, ObjectStack*) { return false; }
String Object::GetLocalParameterDescription(const String&, ObjectStack*) const { return String(); }

// The type of the value the local read yields; 0 when it yields none.
std::uint32_t Object::GetLocalParameterType(const String& name, ObjectStack* stack) const {
    Variable value;
    return GetLocalParameter(name, value, stack) ? value.typeCode() : 0u;
}

Values Object::GetLocalParameterValues(const String&, ObjectStack*) const { return Values(); }
bool Object::IsLocalParameterEnabled(const String&, ObjectStack*) const { return true; }

Names Object::GetParameterList(ObjectStack* stack) const {
    return descent::fullList(*this, GetLocalParameterList(stack), stack,
                             [&](const Object& sub) { return sub.GetParameterList(stack); });
}

bool Object::IsParameter(const String& name, ObjectStack* stack) const {
    if (IsLocalParameter(name, stack)) return true;
    return descent::descend(*this, name, stack, false,
                            [&](const Object& sub, const String& rest) { return sub.IsParameter(rest, stack); });
}

bool Object::GetParameter(const String& name, Variable& value, ObjectStack* stack) const {
    if (GetLocalParameter(name, value, stack)) return true;
    return descent::descend(*this, name, stack, false, [&](const Object& sub, const String& rest) {
        return sub.GetParameter(rest, value, stack);
    });
}

bool Object::SetParameter(const String& name, const Variable& value, ObjectStack* stack) {
    if (SetLocalParameter(name, value, stack)) return true;
    return descent::descend(*this, name, stack, false,
                            [&](Object& sub, const String& rest) { return sub.SetParameter(rest, value, stack); });
}

String Object::GetParameterDescription(const String& name, ObjectStack* stack) const {
    if (IsLocalParameter(name, stack)) return GetLocalParameterDescription(name, stack);
    return descent::descend(*this, name, stack, String(), [&](const Object& sub, const String& rest) {
        return sub.GetParameterDescription(rest, stack);
    });
}

std::uint32_t Object::GetParameterType(const String& name, ObjectStack* stack) const {
    if (const std::uint32_t type = GetLocalParameterType(name, stack)) return type;
    return descent::descend(*this, name, stack, std::uint32_t{0}, [&](const Object& sub, const String& rest) {
        return sub.GetParameterType(rest, stack);
    });
}

Values Object::GetParameterValues(const String& name, ObjectStack* stack) const {
    Values local = GetLocalParameterValues(name, stack);
    if (local.size() != 0) return local;
    return descent::descend(*this, name, stack, std::move(local), [&](const Object& sub, const String& rest) {
        return sub.GetParameterValues(rest, stack);
    });
}

// Decided by the form of the name: a plain name asks the local hook, a path
// without a first folder counts as enabled, any other path is handed down.
bool Object::IsParameterEnabled(const String& name, ObjectStack* stack) const {
    if (!paths::isPath(name)) return IsLocalParameterEnabled(name, stack);
    if (!descent::hasFirstFolder(name)) return true;
    return descent::handDown(*this, name, stack, false, [&](const Object& sub, const String& rest) {
        return sub.IsParameterEnabled(rest, stack);
    });
}

unsigned Object::GetGroups(ObjectStack*) const { return 0; }
String Object::GetGroupName(unsigned, ObjectStack*) const { return String(); }
unsigned Object::GetGroupItems(unsigned, ObjectStack*) const { return 0; }
std::uint32_t Object::GetGroupItemType(unsigned, unsigned, ObjectStack*) const { return 0; }
String Object::GetGroupItemIdentifier(unsigned, unsigned, ObjectStack*) const { return String(); }

}  // namespace Orza
