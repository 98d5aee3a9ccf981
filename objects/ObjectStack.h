// Orza::ObjectStack: an ordered list of objects that answers parameter and
// message requests on their behalf, from the top (the last entry) down.
//
// It is also the chain of enclosing objects that the tree operations record:
// a tree operation that descends appends its own object and removes it again
// before it returns, so that a hook called on a sub-object finds its
// enclosing objects here, the immediate parent on top. The entries are not
// owned; an object must outlive its entry.
#ifndef VEXIL_OBJECTS_OBJECT_STACK_H
#define VEXIL_OBJECTS_OBJECT_STACK_H

#include "objects/Object.h"

namespace Orza {

class ObjectStack : public Object {
public:
    ObjectStack() noexcept = default;
    ~ObjectStack() override = default;

    Type GetType() const override;
    Names GetMessageList(ObjectStack* stack) const override;
    bool ParseMessage(const String& name, ObjectStack* stack) override;
    Names GetParameterList(ObjectStack* stack) const override;
    bool GetParameter(const String& name, Variable& value, ObjectStack* stack) const override;
    bool SetParameter(const String& name, const Variable& value, ObjectStack* stack) override;

    // Entry 0 is the bottom, the last entry the top.
    x::cluster<const Object*> objects;
};

}  // namespace Orza

#endif  // VEXIL_OBJECTS_OBJECT_STACK_H
