// The stack answers on behalf of its objects, from the top down, asking each
// with a null stack so that no chain is recorded below it.
#include "objects/ObjectStack.h"

namespace Orza {

Object::Type ObjectStack::GetType() const { return TypeObjectStack; }

namespace {
template <typename Ask>
bool firstFromTop(const x::cluster<const Object*>& objects, Ask ask) {
    for (std::uint32_t i = objects.size(); i-- > 0;)
        if (ask(*objects[i])) return true;
    return false;
}

template <typename ListOf>
Names collectedFromTop(const x::cluster<const Object*>& objects, ListOf listOf) {
    Names result;
    for (std::uint32_t i = objects.size(); i-- > 0;) {
        const Names entries = listOf(*objects[i]);
        result.insert(result.size(), entries.size(), entries.data(), x::npos);
    }
    return result;
}
}  // namespace

bool ObjectStack::GetParameter(const String& name, Variable& value, ObjectStack*) const {
    return firstFromTop(objects, [&](const Object& o) { return o.GetParameter(name, value, nullptr); });
}

// The entries point to const objects; writing through them is what the stack is for.
bool ObjectStack::SetParameter(const String& name, const Variable& value, ObjectStack*) {
    return firstFromTop(objects,
                        [&](const Object& o) { return const_cast<Object&>(o).SetParameter(name, value, nullptr); });
}

bool ObjectStack::ParseMessage(const String& name, ObjectStack*) {
    return firstFromTop(objects, [&](const Object& o) { return const_cast<Object&>(o).ParseMessage(name, nullptr); });
}

Names ObjectStack::GetParameterList(ObjectStack*) const {
    return collectedFromTop(objects, [](const Object& o) { return o.GetParameterList(nullptr); });
}

Names ObjectStack::GetMessageList(ObjectStack*) const {
    return collectedFromTop(objects, [](const Object& o) { return o.GetMessageList(nullptr); });
}

}  // namespace Orza
