// The contract between a rendering host and a texture module.
//
// A host is compiled against this header and a module is built from it, so the
// order of the virtual operations below is the binary interface: append, never
// reorder. The header stands alone and compiles as C++11 so that a host can
// include it as it is.
//
// Ownership across the boundary: every String and List that a module operation
// returns (or writes into an out-argument) is allocated by the module with
// new[]; the receiver hands it back to deallocate() of an object of the same
// module, which releases it and leaves the value without text or empty.
//
// Threading, per object: the const operations (names, types, values, groups,
// searches, handing a String or List back to deallocate) and colour requests
// may run on many threads at once. A setter, makeCopy and releasing the object
// (deallocate(Object*) or delete) must never overlap any other operation on
// the same object: a host sets an object up before it shares it between
// rendering threads and joins them before it changes, copies or releases it.
// Distinct objects, a copy and its source among them, are independent.
//
// Object types: GetNewObject of a module whose template is "Template Texture"
// returns an Object whose dynamic type is a Texture, so a host reaches its
// colour requests with static_cast<OrzaPlugin::Texture*>(object); the same
// holds for makeCopy of such an object.
#ifndef ORZA_PLUGIN_H
#define ORZA_PLUGIN_H

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace OrzaPlugin {

// One owned, zero-terminated text, or none. A String without text (null) is
// distinct from one that holds "". The storage is always new char[length + 1].
class String {
public:
    String() noexcept : text_(nullptr) {}
    String(const char* text) : text_(copyOf(text)) {}
    String(const String& other) : text_(copyOf(other.text_)) {}
    String(String&& other) noexcept : text_(other.take()) {}
    ~String() { delete[] take(); }

    // The copy is made before the old text goes, so self-assignment and an
    // allocation failure both leave this String as it was.
    String& operator=(const char* text) {
        char* copy = copyOf(text);
        delete[] text_;
        text_ = copy;
        return *this;
    }
    String& operator=(const String& other) { return *this = other.text_; }
    String& operator=(String&& other) noexcept {
        if (this != &other) {
            delete[] text_;
            text_ = other.take();
        }
        return *this;
    }

    bool hasText() const noexcept { return text_ != nullptr; }
    // The text, or null for a String without text.
    const char* get() const noexcept { return text_; }
    // Hands the storage over to the caller and leaves this String without text.
    char* take() noexcept {
        char* text = text_;
        text_ = nullptr;
        return text;
    }

private:
    static char* copyOf(const char* text) {
        if (!text) return nullptr;
        const std::size_t size = std::strlen(text) + 1;
        char* copy = new char[size];
        std::memcpy(copy, text, size);
        return copy;
    }

    char* text_;
};

// A count and an owned array of count elements (null when there is none).
// A copy always allocates its array, even for count 0.
template <typename T>
class List {
public:
    List() noexcept : count_(0), items_(nullptr) {}
    explicit List(std::uint32_t count) : count_(count), items_(new T[count]) {}
    List(const List& other) : count_(other.count_), items_(copyOf(other)) {}
    List(List&& other) noexcept : count_(other.count_), items_(other.take()) {}
    ~List() { delete[] take(); }

    List& operator=(const List& other) {
        if (this != &other) {
            T* copy = copyOf(other);
            delete[] items_;
            items_ = copy;
            count_ = other.count_;
        }
        return *this;
    }
    List& operator=(List&& other) noexcept {
        if (this != &other) {
            delete[] items_;
            count_ = other.count_;
            items_ = other.take();
        }
        return *this;
    }

    std::uint32_t size() const noexcept { return count_; }
    bool hasArray() const noexcept { return items_ != nullptr; }
    T& operator[](std::uint32_t i) noexcept { return items_[i]; }
    const T& operator[](std::uint32_t i) const noexcept { return items_[i]; }
    // Hands the array over to the caller and leaves the list empty.
    T* take() noexcept {
        T* items = items_;
        items_ = nullptr;
        count_ = 0;
        return items;
    }

private:
    static T* copyOf(const List& other) {
        T* copy = new T[other.count_];
        try {
            for (std::uint32_t i = 0; i < other.count_; ++i) copy[i] = other.items_[i];
        } catch (...) {
            delete[] copy;
            throw;
        }
        return copy;
    }

    std::uint32_t count_;
    T* items_;
};

// Three channels in the host's order; no range is enforced.
struct Color {
    float r, g, b;
};

struct Point {
    float x, y, z;
};

// ParameterType codes answered by getParameterType; each selects the typed
// value overload. Code 5 is not used.
enum ParameterType : int {
    TypeNone = 0,  // no such parameter, or hidden from the host
    TypeBool = 1,
    TypeInt = 2,
    TypeFloat = 3,
    TypeString = 4,
    TypeColor = 6
};

class Object {
public:
    Object() noexcept {}
    virtual ~Object() {}

    virtual Object* makeCopy() const { return new Object(); }

    virtual String getLabel() const { return String(); }
    virtual String getVersion() const { return String(); }
    virtual String getDescription() const { return String(); }

    virtual unsigned int getComponents() const { return 0; }
    virtual String getComponentName(unsigned int) const { return String(); }

    virtual unsigned int getParameters() const { return 0; }
    virtual String getParameterName(unsigned int) const { return String(); }
    virtual List<String> getParameterValues(unsigned int) const { return List<String>(); }
    virtual String getParameterDescription(unsigned int) const { return String(); }
    virtual int getParameterType(unsigned int) const { return TypeNone; }

    virtual bool getParameterValue(unsigned int, bool&) const { return false; }
    virtual bool getParameterValue(unsigned int, int&) const { return false; }
    virtual bool getParameterValue(unsigned int, float&) const { return false; }
    virtual bool getParameterValue(unsigned int, String&) const { return false; }
    virtual bool getParameterValue(unsigned int, Color&) const { return false; }
    virtual bool setParameterValue(unsigned int, bool) { return false; }
    virtual bool setParameterValue(unsigned int, int) { return false; }
    virtual bool setParameterValue(unsigned int, float) { return false; }
    virtual bool setParameterValue(unsigned int, const String&) { return false; }
    virtual bool setParameterValue(unsigned int, const Color&) { return false; }

    // Host-side conveniences, not part of the binary interface (no virtual
    // slot): they pick the typed setter that the argument means, where C++'s
    // own choice would be wrong or ambiguous. A text given as const char* (a
    // string literal) would otherwise convert to bool and reach the bool
    // setter; a null pointer sets a String without text.
    bool setParameterValue(unsigned int i, const char* text) { return setParameterValue(i, String(text)); }
    bool setParameterValue(unsigned int i, const std::string& text) {
        return setParameterValue(i, String(text.c_str()));
    }
    // A double literal (0.25) would be ambiguous between bool, int and float.
    // It goes to the float setter, rounded to the nearest float.
    bool setParameterValue(unsigned int i, double value) { return setParameterValue(i, static_cast<float>(value)); }
    // Any other integer (unsigned, long, std::size_t, ...) goes to the int
    // setter when int holds its value exactly; a value that int cannot hold is
    // refused (false) without reaching the object, since the object would
    // otherwise store a different number than the host gave.
    template <typename Integer>
    typename std::enable_if<std::is_integral<Integer>::value && !std::is_same<Integer, bool>::value &&
                                !std::is_same<Integer, int>::value,
                            bool>::type
    setParameterValue(unsigned int i, Integer value) {
        return holdsInt(value) && setParameterValue(i, static_cast<int>(value));
    }

    virtual unsigned int getGroups() const { return 0; }
    virtual String getGroupName(unsigned int) const { return String(); }
    virtual unsigned int getGroupItems(unsigned int) const { return 0; }
    virtual int getGroupItem(unsigned int, unsigned int) const { return -1; }

    virtual void deallocate(String& text) const { delete[] text.take(); }
    virtual void deallocate(List<String>& list) const { delete[] list.take(); }
    // Releases the given object, which may be this one.
    virtual void deallocate(Object* object) const { delete object; }

    virtual int findComponent(const char* name) const {
        return findByName(getComponents(), &Object::getComponentName, name);
    }
    virtual int findParameter(const char* name) const {
        return findByName(getParameters(), &Object::getParameterName, name);
    }

private:
    template <typename Integer>
    static bool holdsInt(Integer value) {
        return std::is_signed<Integer>::value
                   ? static_cast<long long>(value) >= INT_MIN && static_cast<long long>(value) <= INT_MAX
                   : static_cast<unsigned long long>(value) <= static_cast<unsigned long long>(INT_MAX);
    }

    // The lowest index whose name equals name byte for byte; -1 when none does.
    // A missing text on either side matches nothing. Each temporary name is
    // released as soon as it has been compared.
    int findByName(unsigned int count, String (Object::*nameOf)(unsigned int) const,
                   const char* name) const {
        for (unsigned int i = 0; i < count; ++i) {
            const String candidate = (this->*nameOf)(i);
            if (name && candidate.hasText() && std::strcmp(candidate.get(), name) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }
};

class Texture : public Object {
public:
    // Writes black: the answer of a texture that paints nothing.
    virtual void askColor(void* context) const {
        const Color black = {0.0f, 0.0f, 0.0f};
        SetOutputColor(context, black);
    }

    // The ShadingContext is a sequence of pointer-sized words owned by the
    // host: word 2 points to the sample position, word 3 to the output colour.
    static Point GetPosition(void* context) noexcept {
        return *static_cast<const Point*>(static_cast<void* const*>(context)[2]);
    }
    static void SetOutputColor(void* context, const Color& color) noexcept {
        *static_cast<Color*>(static_cast<void* const*>(context)[3]) = color;
    }
};

}  // namespace OrzaPlugin

#endif  // ORZA_PLUGIN_H
