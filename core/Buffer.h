// x::buffer<T>: a fixed-size array that normally owns its storage.
//
// Layout: a 32-bit header, capacity * 2 + borrowed bit, then the storage
// pointer. Invariants, checked with assert:
//   - capacity < 2^31, so that capacity * 2 fits the header;
//   - an owned buffer has storage exactly when its capacity is not 0, and that
//     storage is one new[] array of capacity constructed elements;
//   - borrowed storage belongs to someone else: it is never released,
//     reallocated or grown here, and a copy shares it.
// Every element of the storage is a constructed T. Copies between ranges that
// may overlap run from the last element to the first when the destination
// lies above the source, and from the first to the last otherwise.
#ifndef VEXIL_CORE_BUFFER_H
#define VEXIL_CORE_BUFFER_H

#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

namespace x {

// The value that stands for no position, no limit and the default spare.
inline constexpr std::uint32_t npos = 0xFFFFFFFFu;

namespace detail {

// The largest capacity a header can hold.
inline constexpr std::uint32_t kMaxCapacity = 0x7FFFFFFFu;

// Fails the way an allocation of more elements than a header can count fails.
[[noreturn]] inline void tooMany() { throw std::bad_array_new_length(); }

// Assigns n elements from source to destination; the ranges may overlap.
template <typename T>
void assignRange(T* destination, const T* source, std::uint32_t n) {
    if (n == 0 || destination == source) return;  // every element assigned to itself: nothing changes
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memmove(destination, source, sizeof(T) * n);
    } else if (std::greater<const T*>()(destination, source)) {
        for (std::uint32_t i = n; i-- > 0;) destination[i] = source[i];
    } else {
        for (std::uint32_t i = 0; i < n; ++i) destination[i] = source[i];
    }
}

// New owned storage of n default elements; none for n == 0.
template <typename T>
T* newStorage(std::uint32_t n) {
    if (n > kMaxCapacity) tooMany();
    return n == 0 ? nullptr : new T[n];
}

// New owned storage of n elements assigned from source; released again if an
// element's assignment fails.
template <typename T>
T* copyStorage(const T* source, std::uint32_t n) {
    T* storage = newStorage<T>(n);
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (n != 0) std::memcpy(storage, source, sizeof(T) * n);
    } else {
        try {
            for (std::uint32_t i = 0; i < n; ++i) storage[i] = source[i];
        } catch (...) {
            delete[] storage;
            throw;
        }
    }
    return storage;
}

}  // namespace detail

template <typename T>
class buffer {
public:
    // n default elements in owned storage; none for n == 0.
    explicit buffer(std::uint32_t n = 0) : header_(headerFor(n)), storage_(detail::newStorage<T>(n)) {}

    // A borrowed buffer over someone else's n elements: never released or
    // reallocated by it.
    static buffer view(T* items, std::uint32_t n) noexcept {
        assert(n <= detail::kMaxCapacity);
        buffer b;
        b.header_ = n * 2u + 1u;
        b.storage_ = items;
        return b;
    }

    // A borrowed source is shared (the copy is borrowed too); an owned one is
    // copied into new storage of the same capacity.
    buffer(const buffer& other)
        : header_(other.header_),
          storage_(other.borrowed() ? other.storage_ : detail::copyStorage(other.storage_, other.capacity())) {}

    buffer(buffer&& other) noexcept : header_(other.header_), storage_(other.storage_) {
        other.header_ = 0;
        other.storage_ = nullptr;
    }

    ~buffer() { releaseOwned(); }

    // Element-wise assignment of the source's capacity elements:
    //  - into borrowed storage in place (the source must not be larger);
    //  - into owned storage of the same capacity in place;
    //  - otherwise into new owned storage of the source's capacity, made and
    //    filled before the old storage is released, so that a failure leaves
    //    this buffer as it was.
    buffer& operator=(const buffer& source) {
        const std::uint32_t n = source.capacity();
        if (borrowed()) {
            // Outside the contract when the source is larger; even then only
            // the borrowed elements are written.
            assert(n <= capacity() && "a borrowed buffer cannot grow");
            detail::assignRange(storage_, source.storage_, n <= capacity() ? n : capacity());
        } else if (capacity() == n) {
            detail::assignRange(storage_, source.storage_, n);
        } else {
            T* fresh = detail::copyStorage(source.storage_, n);
            delete[] storage_;
            header_ = n * 2u;
            storage_ = fresh;
        }
        return *this;
    }

    // Discards the elements and makes n fresh default elements in new owned
    // storage, whatever this buffer was before; borrowed storage is left to
    // its owner.
    void reset(std::uint32_t n) {
        T* fresh = detail::newStorage<T>(n);
        releaseOwned();
        header_ = n * 2u;
        storage_ = fresh;
    }

    std::uint32_t capacity() const noexcept { return header_ >> 1; }
    bool borrowed() const noexcept { return (header_ & 1u) != 0; }
    std::uint32_t header() const noexcept { return header_; }
    T* data() noexcept { return storage_; }
    const T* data() const noexcept { return storage_; }
    T& operator[](std::uint32_t i) noexcept {
        assert(i < capacity());
        return storage_[i];
    }
    const T& operator[](std::uint32_t i) const noexcept {
        assert(i < capacity());
        return storage_[i];
    }

protected:
    // Takes over storage (owned, or borrowed when borrowedView is true) after
    // releasing its own; used by clusters, which build their storage first.
    void adopt(T* storage, std::uint32_t n, bool borrowedView) noexcept {
        assert(n <= detail::kMaxCapacity);
        releaseOwned();
        header_ = n * 2u + (borrowedView ? 1u : 0u);
        storage_ = storage;
    }

private:
    static std::uint32_t headerFor(std::uint32_t n) {
        if (n > detail::kMaxCapacity) detail::tooMany();
        return n * 2u;
    }

    void releaseOwned() noexcept {
        if (!borrowed()) delete[] storage_;
    }

    std::uint32_t header_;
    T* storage_;
};

static_assert(sizeof(buffer<char>) == 2 * sizeof(void*), "header word, then the storage pointer");

}  // namespace x

#endif  // VEXIL_CORE_BUFFER_H
