// x::cluster<T>: a buffer and the number of its elements in use.
//
// Layout: the buffer (header, storage), then the 32-bit count. Invariants,
// checked with assert:
//   - count <= capacity;
//   - positions at or beyond count hold default elements or stale values left
//     by a removal, all constructed, destroyed only with the storage;
//   - borrowed storage is never grown or rebuilt (the caller keeps inserts
//     within its capacity and removes with the default spare).
// Growth rule: when an insertion of m elements finds no room, the new capacity
// is count + m + spare, with the default spare (npos) standing for count, so
// that repeated appends double the capacity (2c + 1 for one element).
#ifndef VEXIL_CORE_CLUSTER_H
#define VEXIL_CORE_CLUSTER_H

#include <cassert>
#include <cstdint>
#include <functional>

#include "core/Buffer.h"

namespace x {

template <typename T>
class cluster : private buffer<T> {
    using base = buffer<T>;

public:
    // Empty: no storage, count 0.
    cluster() noexcept : base(0), count_(0) {}
    // n default elements, all in use.
    explicit cluster(std::uint32_t n) : base(n), count_(n) {}

    // A copy of the used elements (capacity = count); a borrowed source gives
    // a borrowed view, as reset(other) does.
    cluster(const cluster& other) : base(0), count_(0) { reset(other); }
    cluster(cluster&& other) noexcept : base(static_cast<base&&>(other)), count_(other.count_) { other.count_ = 0; }
    cluster& operator=(const cluster& other) {
        reset(other);
        return *this;
    }
    ~cluster() = default;

    std::uint32_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    using base::borrowed;
    using base::capacity;
    using base::data;
    using base::header;
    T& operator[](std::uint32_t i) noexcept {
        assert(i < count_);
        return data()[i];
    }
    const T& operator[](std::uint32_t i) const noexcept {
        assert(i < count_);
        return data()[i];
    }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + count_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + count_; }
    // The storage as a buffer: capacity elements, used or not.
    const base& storage() const noexcept { return *this; }

    // A borrowed cluster over someone else's n elements, all in use.
    static cluster view(T* items, std::uint32_t n) noexcept {
        cluster c;
        c.adopt(items, n, true);
        c.count_ = n;
        return c;
    }

    // Makes this cluster a copy of other's used elements, with capacity equal
    // to the count; from a borrowed cluster, a borrowed view of the same
    // storage instead (nothing copied). The copy is built before this
    // cluster's storage goes, so a failure leaves it as it was, and
    // other may be this cluster.
    void reset(const cluster& other) {
        if (other.borrowed()) {
            T* const shared = const_cast<T*>(other.data());
            const std::uint32_t n = other.count_;
            this->adopt(shared, n, true);
            count_ = n;
            return;
        }
        const std::uint32_t n = other.count_;
        T* fresh = detail::copyStorage(other.data(), n);
        this->adopt(fresh, n, false);
        count_ = n;
    }

    // Inserts value before position pos (0 <= pos <= count). The value may be
    // an element of this cluster: what is inserted is its value before the
    // insertion.
    void insert(std::uint32_t pos, const T& value, std::uint32_t spare) { insertRange(pos, 1, &value, spare); }

    // Inserts n elements from items before position pos; items may lie inside
    // this cluster, also across pos. Null items leave the new positions as the
    // move (or the new storage) left them.
    void insert(std::uint32_t pos, std::uint32_t n, const T* items, std::uint32_t spare) {
        if (n != 0) insertRange(pos, n, items, spare);
    }

    void append(const T& value) { insert(count_, value, npos); }

    // Removes n elements from position pos (pos + n <= count). With the
    // default spare, or a spare equal to the free positions the removal
    // leaves, the elements above move down and the storage stays (stale
    // elements beyond the new count included); otherwise the rest is copied
    // into new storage with spare free positions.
    void remove(std::uint32_t pos, std::uint32_t n, std::uint32_t spare) {
        if (n == 0) return;
        assert(pos <= count_ && n <= count_ - pos);
        const std::uint32_t left = count_ - n;
        if (spare == npos || spare == capacity() - left) {
            detail::assignRange(data() + pos, data() + pos + n, count_ - pos - n);
            count_ = left;
            return;
        }
        assert(!borrowed() && "a borrowed cluster cannot be rebuilt");
        if (spare > detail::kMaxCapacity - left) detail::tooMany();
        T* fresh = detail::newStorage<T>(left + spare);
        try {
            detail::assignRange(fresh, data(), pos);
            detail::assignRange(fresh + pos, data() + pos + n, left - pos);
        } catch (...) {
            delete[] fresh;
            throw;
        }
        this->adopt(fresh, left + spare, false);
        count_ = left;
    }

    void pop() { remove(count_ - 1u, 1, npos); }

private:
    // The one place the growth rule lives.
    static std::uint32_t grownCapacity(std::uint32_t count, std::uint32_t m, std::uint32_t spare) {
        const std::uint32_t extra = spare == npos ? count : spare;
        if (m > detail::kMaxCapacity - count || extra > detail::kMaxCapacity - count - m) detail::tooMany();
        return count + m + extra;
    }

    void insertRange(std::uint32_t pos, std::uint32_t m, const T* items, std::uint32_t spare);

    std::uint32_t count_;
};

template <typename T>
void cluster<T>::insertRange(std::uint32_t pos, std::uint32_t m, const T* items, std::uint32_t spare) {
    assert(pos <= count_);
    const std::uint32_t c = count_;
    T* const storage = data();

    // No room: new storage, filled in order from the untouched old storage.
    if (capacity() - c < m) {
        assert(!borrowed() && "a borrowed cluster cannot grow");
        const std::uint32_t k = grownCapacity(c, m, spare);
        T* fresh = detail::newStorage<T>(k);
        try {
            detail::assignRange(fresh, storage, pos);
            if (items) detail::assignRange(fresh + pos, items, m);
            detail::assignRange(fresh + pos + m, storage + pos, c - pos);
        } catch (...) {
            delete[] fresh;
            throw;
        }
        this->adopt(fresh, k, false);
        count_ = c + m;
        return;
    }

    // Room: move the elements from pos up by m, then store the new ones. Items
    // among the used elements are read where their old values are after the
    // move: in place before pos, m positions up from pos on.
    const std::less<const T*> below;
    const bool inside = items && !below(items, storage) && below(items, storage + c);
    assert((!inside || !below(storage + c, items + m)) && "items must be used elements of this cluster");
    assert(!(items && !inside && !below(items, storage) && below(items, storage + capacity())) &&
           "items among the free positions would be overwritten by the move");
    detail::assignRange(storage + pos + m, storage + pos, c - pos);
    if (items) {
        const std::uint32_t from = inside ? static_cast<std::uint32_t>(items - storage) : 0;
        for (std::uint32_t j = 0; j < m; ++j) {
            if (!inside) {
                storage[pos + j] = items[j];
            } else {
                const std::uint32_t source = from + j;
                storage[pos + j] = storage[source < pos ? source : source + m];
            }
        }
    }
    count_ = c + m;
}

static_assert(sizeof(cluster<char>) == sizeof(buffer<char>) + sizeof(void*), "buffer, then the count word");

}  // namespace x

#endif  // VEXIL_CORE_CLUSTER_H
