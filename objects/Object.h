// Orza::Object: the base of the host object model. Every object has a type, a
// label, a version, a description, a name and a life cycle, and a fixed set of
// typed sub-object slots through which objects form a tree. Parameters and
// messages are addressed by name or by path ("./" and folder names each closed
// by "/") through that tree.
//
// The base class has no slots, parameters, messages or groups; it implements
// naming and every sub-object, path, parameter and message operation on top
// of a few hooks that a derived class overrides. Every operation is virtual
// and the base class calls them through the virtual table, so that an
// override answers wherever the base class asks. The order below is the
// order of the virtual table.
#ifndef VEXIL_OBJECTS_OBJECT_H
#define VEXIL_OBJECTS_OBJECT_H

#include <cstdint>

#include "core/Cluster.h"
#include "core/Connector.h"
#include "core/String.h"
#include "core/Variable.h"

namespace Orza {

class Object;
class ObjectStack;

using String = x::string<char>;
using Handle = x::iconnector<Object>;
using Variable = x::variable<float>;
using Names = x::cluster<String>;
using Values = x::cluster<Variable>;
using Handles = x::cluster<Handle>;

class Object {
public:
    // Object kinds; derived classes report further values. 28 is reserved as
    // the filter that lets every kind pass.
    enum Type : std::uint32_t { TypeObject = 0, TypeObjectStack = 1, TypeAny = 28 };

    Object() noexcept = default;
    virtual ~Object();

    // Identity and life cycle. The base class keeps no state.
    virtual Type GetType() const;
    virtual String GetLabel() const;
    virtual String GetVersion() const;
    virtual String GetDescription() const;
    virtual bool Init();
    virtual bool Shutdown();
    virtual bool Start();
    virtual bool Stop();
    virtual bool Pause(bool (*callback)(void*), void* context);
    virtual bool Enable(bool enabled);
    virtual bool IsEnabled() const;
    virtual float GetProgress(String& text) const;
    virtual bool IsDegenerate() const;
    virtual void Optimize();
    virtual void CleanUp();
    virtual Handle MakeCopy() const;
    virtual Handle MakeOptimizedCopy() const;

    // Sub-object slots: a derived class overrides GetSubObjects and the
    // non-const GetSubObjectReference; everything else is built on them.
    virtual unsigned GetSubObjects() const;
    virtual Handle* GetSubObjectReference(unsigned i);
    virtual const Handle* GetSubObjectReference(unsigned i) const;
    virtual Handle GetSubObject(unsigned i) const;
    virtual Handle GetSubObject(const String& name, Type type) const;
    virtual bool SetSubObject(unsigned i, const Handle& handle);
    virtual bool SetSubObject(Handle& which, const Handle& handle);
    virtual String GetSubObjectIdentifier(unsigned i) const;
    virtual Type GetSubObjectType(unsigned i) const;
    virtual Handles GetSubObjectList() const;
    virtual Names GetSubObjectIdentifierList() const;
    virtual bool AddSubObject(const String& name, const Handle& handle, Type type);
    virtual bool RemoveSubObject(const String& name, Type type);
    virtual bool RemoveSubObject(unsigned i);
    virtual unsigned RemoveAllSubObjects();

    // Paths.
    virtual unsigned FindSubObject(const String& name, Type type) const;
    virtual bool AddObject(const String& path, const Handle& handle, Type type);
    virtual bool RemoveObject(const String& path, Type type);
    virtual Handle GetObject(const String& path, Type type) const;

    // Messages: local hooks, then the tree operations.
    virtual Names GetLocalMessageList(ObjectStack* stack) const;
    virtual bool IsLocalMessage(const String& name, ObjectStack* stack) const;
    virtual bool ParseLocalMessage(const String& name, ObjectStack* stack);
    virtual String GetLocalMessageDescription(const String& name, ObjectStack* stack) const;
    virtual Names GetMessageList(ObjectStack* stack) const;
    virtual bool IsMessage(const String& name, ObjectStack* stack) const;
    virtual bool ParseMessage(const String& name, ObjectStack* stack);
    virtual String GetMessageDescription(const String& name, ObjectStack* stack) const;

    // Parameters: local hooks, the tree operations, then the groups.
    virtual Names GetLocalParameterList(ObjectStack* stack) const;
    virtual bool IsLocalParameter(const String& name, ObjectStack* stack) const;
    virtual bool GetLocalParameter(const String& name, Variable& value, ObjectStack* stack) const;
    virtual bool SetLocalParameter(const String& name, const Variable& value, ObjectStack* stack);
    virtual String GetLocalParameterDescription(const String& name, ObjectStack* stack) const;
    virtual std::uint32_t GetLocalParameterType(const String& name, ObjectStack* stack) const;
    virtual Values GetLocalParameterValues(const String& name, ObjectStack* stack) const;
    virtual bool IsLocalParameterEnabled(const String& name, ObjectStack* stack) const;
    virtual Names GetParameterList(ObjectStack* stack) const;
    virtual bool IsParameter(const String& name, ObjectStack* stack) const;
    virtual bool GetParameter(const String& name, Variable& value, ObjectStack* stack) const;
    virtual bool SetParameter(const String& name, const Variable& value, ObjectStack* stack);
    virtual String GetParameterDescription(const String& name, ObjectStack* stack) const;
    virtual std::uint32_t GetParameterType(const String& name, ObjectStack* stack) const;
    virtual Values GetParameterValues(const String& name, ObjectStack* stack) const;
    virtual bool IsParameterEnabled(const String& name, ObjectStack* stack) const;
    virtual unsigned GetGroups(ObjectStack* stack) const;
    virtual String GetGroupName(unsigned group, ObjectStack* stack) const;
    virtual unsigned GetGroupItems(unsigned group, ObjectStack* stack) const;
    virtual std::uint32_t GetGroupItemType(unsigned group, unsigned item, ObjectStack* stack) const;
    virtual String GetGroupItemIdentifier(unsigned group, unsigned item, ObjectStack* stack) const;

    // Naming: the name, or the label while the name is empty.
    virtual String GetName() const;
    virtual void SetName(const String& name);
    virtual bool CheckName(const String& name) const;
    virtual const String& GetActualName() const;
    virtual String& GetActualName();

private:
    // What GetActualName answers; "name" is left to the parameters of the operations.
    String actualName;
};

// The folder of a text: "" for an empty text; a text that begins with "./"
// with a "/" appended unless it ends with one; any other text as "./" text "/".
String MakeFolder(const String& text);

}  // namespace Orza

#endif  // VEXIL_OBJECTS_OBJECT_H
