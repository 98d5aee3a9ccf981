// x::string<char>: counted, NUL-terminated text on top of x::buffer<char>.
//
// The count (the buffer's capacity) includes one terminating NUL: a string of
// length n with storage has count n + 1. The empty string normally has no
// storage at all. The length comes from the header, never from measuring, so
// characters after an embedded NUL count. Wherever the characters of a string
// without storage are read, the shared empty text xlazy is read instead.
// Strings compare only through equals(); there are no comparison operators.
#ifndef VEXIL_CORE_STRING_H
#define VEXIL_CORE_STRING_H

#include <cstdint>
#include <cstring>

#include "core/Buffer.h"

namespace x {

template <typename C>
class string : public buffer<C> {
    using base = buffer<C>;

public:
    // The text of every string without storage: one constant NUL, once in the module.
    static constexpr C xlazy = C();

    string() noexcept : base(0) {}

    // A string of length n to be filled by the caller: count n + 1, first and
    // last characters NUL, the others not set. n == 0 gives no storage.
    explicit string(std::uint32_t n) : base(n == 0 ? 0 : countFor(n)) {
        if (n != 0) {
            this->data()[0] = C();
            this->data()[n] = C();
        }
    }

    // A copy of text up to its NUL; null or "" gives no storage.
    string(const C* text) : string(text, npos) {}

    // A copy of at most n characters of text, stopping at its first NUL; null
    // text, n == 0 or an empty text give no storage.
    string(const C* text, std::uint32_t n) : string(measured(text, n)) {
        if (length() != 0) std::memcpy(this->data(), text, length() * sizeof(C));
    }

    // A borrowed string over someone else's count characters (the last a NUL).
    static string view(C* storage, std::uint32_t count) noexcept { return string(base::view(storage, count)); }

    string(const string&) = default;
    string(string&&) noexcept = default;
    ~string() = default;

    // The buffer's assignment: in place when the counts agree (or the storage
    // is borrowed), otherwise into new storage of the source's count. There
    // is no separate move assignment: a temporary is assigned by the same rules.
    string& operator=(const string& source) {
        base::operator=(source);
        return *this;
    }

    std::uint32_t length() const noexcept { return this->data() ? this->capacity() - 1u : 0u; }
    bool empty() const noexcept { return length() == 0; }
    // The characters, NUL-terminated: the storage, or the shared empty text.
    const C* text() const noexcept { return this->data() ? this->data() : &xlazy; }

    // Writable characters; a string without storage first gets storage of
    // count 1, holding only the NUL.
    C* writable() {
        if (!this->data()) {
            this->reset(1);
            this->data()[0] = C();
        }
        return this->data();
    }

    // The first position of c searching from first towards last, both
    // inclusive (backwards when first > last); npos when there is none.
    std::uint32_t find(C c, std::uint32_t first, std::uint32_t last) const noexcept;

    // Whether this string from position start matches other, over at most
    // count positions. caseSensitive false folds A-Z to a-z (no other byte);
    // prefix true accepts this string ending while other goes on.
    bool equals(const string& other, bool caseSensitive, bool prefix, std::uint32_t count,
                std::uint32_t start) const noexcept;
    // The same with a NUL-terminated text, read no further than its NUL
    // (a null text reads as "").
    bool equals(const C* other, bool caseSensitive, bool prefix, std::uint32_t count,
                std::uint32_t start) const noexcept;

private:
    explicit string(base&& storage) noexcept : base(static_cast<base&&>(storage)) {}

    static std::uint32_t countFor(std::uint32_t n) {
        if (n >= detail::kMaxCapacity) detail::tooMany();
        return n + 1u;
    }

    // The length of text, stopping at its first NUL or after n characters.
    static std::uint32_t measured(const C* text, std::uint32_t n) noexcept {
        std::uint32_t length = 0;
        if (text)
            while (length < n && text[length] != C()) ++length;
        return length;
    }

    static C folded(C c, bool caseSensitive) noexcept {
        return !caseSensitive && c >= C(0x41) && c <= C(0x5A) ? C(c + 0x20) : c;
    }

    // The comparison shared by both forms of equals. otherEnds(i) tells
    // whether the other side has ended at position i, otherAt(i) its character.
    template <typename OtherEnds, typename OtherAt>
    bool compare(OtherEnds otherEnds, OtherAt otherAt, bool caseSensitive, bool prefix, std::uint32_t count,
                 std::uint32_t start) const noexcept;
};

template <typename C>
std::uint32_t string<C>::find(C c, std::uint32_t first, std::uint32_t last) const noexcept {
    const C* chars = this->data();
    const std::uint32_t n = length();
    if (first <= last) {
        if (!chars) return npos;
        const std::uint32_t end = last < n ? last + 1u : n;
        for (std::uint32_t i = first; i < end; ++i)
            if (chars[i] == c) return i;
        return npos;
    }
    if (!chars || n == 0 || last >= n) return npos;
    for (std::uint32_t i = first >= n ? n - 1u : first;; --i) {
        if (chars[i] == c) return i;
        if (i == last) return npos;
    }
}

template <typename C>
template <typename OtherEnds, typename OtherAt>
bool string<C>::compare(OtherEnds otherEnds, OtherAt otherAt, bool caseSensitive, bool prefix, std::uint32_t count,
                        std::uint32_t start) const noexcept {
    const std::uint32_t n = length();
    if (start > n) return false;
    const C* mine = text() + start;
    const std::uint32_t remaining = n - start;
    for (std::uint32_t i = 0;; ++i) {
        if (i == count) return true;
        const bool mineEnds = i == remaining;
        const bool theirsEnd = otherEnds(i);
        if (prefix) {
            if (mineEnds) return true;
            if (theirsEnd) return false;
        } else if (mineEnds || theirsEnd) {
            return mineEnds && theirsEnd;
        }
        if (folded(mine[i], caseSensitive) != folded(otherAt(i), caseSensitive)) return false;
    }
}

template <typename C>
bool string<C>::equals(const string& other, bool caseSensitive, bool prefix, std::uint32_t count,
                       std::uint32_t start) const noexcept {
    const C* theirs = other.text();
    const std::uint32_t theirLength = other.length();
    return compare([&](std::uint32_t i) { return i == theirLength; }, [&](std::uint32_t i) { return theirs[i]; },
                   caseSensitive, prefix, count, start);
}

template <typename C>
bool string<C>::equals(const C* other, bool caseSensitive, bool prefix, std::uint32_t count,
                       std::uint32_t start) const noexcept {
    const C* theirs = other ? other : &xlazy;
    return compare([&](std::uint32_t i) { return theirs[i] == C(); }, [&](std::uint32_t i) { return theirs[i]; },
                   caseSensitive, prefix, count, start);
}

namespace detail {

// A new string of the two parts' characters, one after the other.
template <typename C>
string<C> joined(const C* left, std::uint32_t leftLength, const C* right, std::uint32_t rightLength) {
    if (leftLength > kMaxCapacity - rightLength) tooMany();
    string<C> result(leftLength + rightLength);
    if (leftLength != 0) std::memcpy(result.data(), left, leftLength * sizeof(C));
    if (rightLength != 0) std::memcpy(result.data() + leftLength, right, rightLength * sizeof(C));
    return result;
}

template <typename C>
std::uint32_t measuredLength(const C* text) noexcept {
    std::uint32_t n = 0;
    if (text)
        while (text[n] != C()) ++n;
    return n;
}

}  // namespace detail

// The left string's length from its header; the right string's characters up
// to its first NUL.
template <typename C>
string<C> operator+(const string<C>& left, const string<C>& right) {
    return detail::joined(left.text(), left.length(), right.text(), detail::measuredLength(right.text()));
}

// A null text contributes nothing.
template <typename C>
string<C> operator+(const string<C>& left, const C* right) {
    return detail::joined(left.text(), left.length(), right, detail::measuredLength(right));
}

template <typename C>
string<C> operator+(const C* left, const string<C>& right) {
    return detail::joined(left, detail::measuredLength(left), right.text(), right.length());
}

static_assert(sizeof(string<char>) == sizeof(buffer<char>), "a string is its buffer");

}  // namespace x

#endif  // VEXIL_CORE_STRING_H
