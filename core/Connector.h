// x::iconnector<T>: a handle to a shared node that points to an object and may
// own it.
//
// The node holds the object pointer and references = handles * 4 + owner bit
// (2) + bit 0 (never set here, never tested). Invariants, checked with assert:
//   - a node exists only while at least one handle holds it: references >= 4;
//   - an owner node destroys its object, through the object's virtual
//     destructor, when the last handle lets go; a node without the owner bit
//     never does.
// Counts change with plain arithmetic: a node and its handles belong to one
// thread at a time. T must have a virtual destructor.
#ifndef VEXIL_CORE_CONNECTOR_H
#define VEXIL_CORE_CONNECTOR_H

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace x {

template <typename T>
class iconnector {
public:
    struct node {
        T* object;
        std::uint32_t references;
    };
    static constexpr std::uint32_t kHandle = 4;
    static constexpr std::uint32_t kOwner = 2;

    // The shared default object that a const dereference of an empty handle
    // answers with; built once, at load.
    static T xlazy;

    iconnector() noexcept : node_(nullptr) {}

    // A handle that owns object (a new node {object, 6}). Should the node
    // itself not be allocated, the object is destroyed before the failure
    // propagates: ownership passed with the call.
    explicit iconnector(T* object) : node_(nullptr) {
        try {
            node_ = new node{object, kHandle + kOwner};
        } catch (...) {
            delete object;
            throw;
        }
    }

    // A handle to an object that stays someone else's (a node {object, 4}).
    static iconnector refer(T& object) {
        iconnector handle;
        handle.node_ = new node{&object, kHandle};
        return handle;
    }

    iconnector(const iconnector& other) noexcept : node_(other.node_) { retain(node_); }
    iconnector(iconnector&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    ~iconnector() { release(node_); }

    // Adds the source's reference before dropping the old one, so that
    // assigning a handle to itself, or to one that shares its node, changes nothing.
    iconnector& operator=(const iconnector& source) noexcept {
        node* previous = node_;
        retain(source.node_);
        node_ = source.node_;
        release(previous);
        return *this;
    }

    bool empty() const noexcept { return node_ == nullptr; }
    const node* shared() const noexcept { return node_; }
    T* get() const noexcept { return node_ ? node_->object : nullptr; }

    // An empty handle makes its object here: a new default T in a new owner
    // node. The handle is no longer empty afterwards.
    T& operator*() {
        if (!node_) {
            T* object = new T();
            *this = iconnector(object);
        }
        return *node_->object;
    }
    T* operator->() { return &**this; }

    // An empty handle answers with the shared default object and allocates nothing.
    const T& operator*() const noexcept { return node_ ? *node_->object : xlazy; }
    const T* operator->() const noexcept { return &**this; }

private:
    static void retain(node* n) noexcept {
        if (n) n->references += kHandle;
    }

    static void release(node* n) noexcept {
        static_assert(std::has_virtual_destructor_v<T>, "a node destroys its object through the virtual destructor");
        if (!n) return;
        assert(n->references >= kHandle);
        n->references -= kHandle;
        if (n->references > 3) return;
        if ((n->references & kOwner) != 0 && n->object) delete n->object;
        delete n;
    }

    node* node_;
};

template <typename T>
T iconnector<T>::xlazy{};

namespace detail {
struct LayoutProbe {
    virtual ~LayoutProbe() = default;
};
}  // namespace detail
static_assert(sizeof(iconnector<detail::LayoutProbe>) == sizeof(void*), "one pointer to the node");
static_assert(sizeof(iconnector<detail::LayoutProbe>::node) == 2 * sizeof(void*), "object pointer, then references");

}  // namespace x

#endif  // VEXIL_CORE_CONNECTOR_H
