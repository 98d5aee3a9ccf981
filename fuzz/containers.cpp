// The container templates against the standard ones as models: two clusters
// and two buffers of one element type (int, moved by memmove; x::string,
// whose assignments reallocate; Counted, which counts constructions and
// destructions) beside std::vector models, and two strings beside
// std::string models. The input is a sequence of operations at any position:
// insertions (of fresh values, of the cluster's own elements, of ranges that
// lie inside it, of nothing), removals with every kind of spare, element and
// whole assignments, self-assignment, copies, borrowed views; for strings
// also joins (a string with itself too), find and equals. After every step
// the contents, counts and capacities (the growth rule included) are the
// model's; at the end every counted element made has been destroyed once.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Buffer.h"
#include "core/Cluster.h"
#include "core/String.h"
#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzedData.h"
#include "tests/support/Counted.h"

namespace {

using vexil::test::Counted;
using String = x::string<char>;
constexpr std::uint32_t npos = x::npos;

// A model element: its value, or none where the container leaves it unspecified
// (positions inserted without items, default ints).
using Slot = std::optional<int>;

template <typename T>
struct Element;

template <>
struct Element<int> {
    static int make(int v) { return v; }
    static Slot read(int e) { return e; }
    static constexpr Slot kDefault = std::nullopt;  // new int[n] leaves them unset
};

template <>
struct Element<String> {
    static String make(int v) { return String(std::to_string(v).c_str()); }
    static Slot read(const String& s) { return s.empty() ? -1 : std::stoi(std::string(s.text(), s.length())); }
    static constexpr Slot kDefault = -1;
};

template <>
struct Element<Counted> {
    static Counted make(int v) { return Counted(v); }
    static Slot read(const Counted& c) { return c.value; }
    static constexpr Slot kDefault = -1;
};

// Values of different digit counts, so that moving one string onto another reallocates.
int anyValue(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<int>(0, 99999); }

std::uint32_t anySpare(FuzzedDataProvider& in) {
    const int pick = in.ConsumeIntegralInRange<int>(0, 5);
    return pick == 5 ? npos : static_cast<std::uint32_t>(pick);
}

std::uint32_t upTo(FuzzedDataProvider& in, std::uint32_t n) { return in.ConsumeIntegralInRange<std::uint32_t>(0, n); }

struct ClusterModel {
    std::vector<Slot> values;
    std::uint32_t capacity = 0;

    std::uint32_t size() const { return static_cast<std::uint32_t>(values.size()); }
    // The growth rule: no room for m more gives count + m + spare, the default spare standing for the count.
    void makeRoom(std::uint32_t m, std::uint32_t spare) {
        if (capacity - size() < m) capacity = size() + m + (spare == npos ? size() : spare);
    }
};

template <typename T>
void checkCluster(const x::cluster<T>& c, const ClusterModel& m, const char* which) {
    FUZZ_CHECK(c.size() == m.size(), "%s: count %u, the model %u", which, c.size(), m.size());
    FUZZ_CHECK(c.capacity() == m.capacity, "%s: capacity %u, the model %u", which, c.capacity(), m.capacity);
    FUZZ_CHECK(!c.borrowed(), "%s: borrowed", which);
    FUZZ_CHECK((c.capacity() == 0) == (c.data() == nullptr), "%s: storage without capacity or the reverse", which);
    for (std::uint32_t i = 0; i < c.size(); ++i) {
        if (!m.values[i]) continue;
        const Slot v = Element<T>::read(c[i]);
        FUZZ_CHECK(v == m.values[i], "%s[%u] is %d, the model %d", which, i, v.value_or(-2), *m.values[i]);
    }
}

template <typename T>
void checkBuffer(const x::buffer<T>& b, const std::vector<Slot>& m, const char* which) {
    FUZZ_CHECK(b.capacity() == m.size(), "%s: capacity %u, the model %zu", which, b.capacity(), m.size());
    FUZZ_CHECK(!b.borrowed(), "%s: borrowed", which);
    for (std::uint32_t i = 0; i < b.capacity(); ++i) {
        if (!m[i]) continue;
        const Slot v = Element<T>::read(b[i]);
        FUZZ_CHECK(v == m[i], "%s[%u] is %d, the model %d", which, i, v.value_or(-2), *m[i]);
    }
}

void insertSlots(std::vector<Slot>& values, std::uint32_t pos, const std::vector<Slot>& items) {
    values.insert(values.begin() + pos, items.begin(), items.end());
}

// One step on cluster c (model m), with the other cluster o (model n) as a source.
template <typename T>
void clusterStep(FuzzedDataProvider& in, x::cluster<T>& c, ClusterModel& m, x::cluster<T>& o, ClusterModel& n) {
    using E = Element<T>;
    const std::uint32_t count = c.size();
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: {  // one fresh value
            const std::uint32_t pos = upTo(in, count), spare = anySpare(in);
            const int v = anyValue(in);
            c.insert(pos, E::make(v), spare);
            m.makeRoom(1, spare);
            insertSlots(m.values, pos, {v});
            break;
        }
        case 1: {  // one of its own elements, which the move may shift
            if (count == 0) break;
            const std::uint32_t pos = upTo(in, count), from = upTo(in, count - 1), spare = anySpare(in);
            c.insert(pos, c[from], spare);
            m.makeRoom(1, spare);
            const Slot v = m.values[from];
            insertSlots(m.values, pos, {v});
            break;
        }
        case 2: {  // a range from elsewhere
            const std::uint32_t pos = upTo(in, count), k = upTo(in, 6), spare = anySpare(in);
            std::vector<T> items;
            std::vector<Slot> slots;
            for (std::uint32_t j = 0; j < k; ++j) {
                const int v = anyValue(in);
                items.push_back(E::make(v));
                slots.push_back(v);
            }
            c.insert(pos, k, items.data(), spare);
            if (k != 0) m.makeRoom(k, spare);
            insertSlots(m.values, pos, slots);
            break;
        }
        case 3: {  // a range of its own elements, also across the position
            if (count == 0) break;
            const std::uint32_t from = upTo(in, count - 1), k = upTo(in, count - from), pos = upTo(in, count);
            const std::uint32_t spare = anySpare(in);
            const std::vector<Slot> slots(m.values.begin() + from, m.values.begin() + from + k);
            c.insert(pos, k, c.data() + from, spare);
            if (k != 0) m.makeRoom(k, spare);
            insertSlots(m.values, pos, slots);
            break;
        }
        case 4: {  // positions without items: their values are left unspecified
            const std::uint32_t pos = upTo(in, count), k = upTo(in, 4), spare = anySpare(in);
            c.insert(pos, k, nullptr, spare);
            if (k != 0) m.makeRoom(k, spare);
            insertSlots(m.values, pos, std::vector<Slot>(k));
            break;
        }
        case 5: {  // removal, in place or into rebuilt storage
            const std::uint32_t pos = upTo(in, count), k = upTo(in, count - pos), left = count - k;
            const int kind = in.ConsumeIntegralInRange<int>(0, 2);
            const std::uint32_t spare = kind == 0 ? npos : kind == 1 ? c.capacity() - left : upTo(in, 4);
            c.remove(pos, k, spare);
            if (k != 0 && spare != npos && spare != m.capacity - left) m.capacity = left + spare;
            m.values.erase(m.values.begin() + pos, m.values.begin() + pos + k);
            break;
        }
        case 6: {
            if (count == 0) break;
            c.pop();
            m.values.pop_back();
            break;
        }
        case 7: {  // an element from a fresh value, from another element, or from itself
            if (count == 0) break;
            const std::uint32_t k = upTo(in, count - 1);
            if (in.ConsumeBool()) {
                const int v = anyValue(in);
                c[k] = E::make(v);
                m.values[k] = v;
            } else {
                const std::uint32_t j = upTo(in, count - 1);
                c[k] = c[j];
                m.values[k] = m.values[j];
            }
            break;
        }
        case 8: {  // assignment from the other cluster or from itself
            const bool self = in.ConsumeBool();
            const x::cluster<T>& source = self ? c : o;
            const ClusterModel from = self ? m : n;
            c = source;
            m.values = from.values;
            m.capacity = from.size();
            break;
        }
        case 9: {  // reset from the other cluster or from itself
            const bool self = in.ConsumeBool();
            const ClusterModel from = self ? m : n;
            c.reset(self ? c : o);
            m.values = from.values;
            m.capacity = from.size();
            break;
        }
        case 10: {  // a copy, moved on, holds the same values; the moved-from cluster is empty
            x::cluster<T> copy(c);
            ClusterModel copied{m.values, m.size()};
            checkCluster(copy, copied, "copy");
            x::cluster<T> moved(static_cast<x::cluster<T>&&>(copy));
            checkCluster(moved, copied, "moved copy");
            FUZZ_CHECK(copy.size() == 0, "a moved-from cluster kept %u elements", copy.size());
            break;
        }
        case 11: {  // a borrowed view: removals in place, element writes through to the owner's storage
            std::vector<T> owner;
            std::vector<Slot> slots;
            const std::uint32_t k = upTo(in, 6);
            for (std::uint32_t j = 0; j < k; ++j) {
                const int v = anyValue(in);
                owner.push_back(E::make(v));
                slots.push_back(v);
            }
            x::cluster<T> view = x::cluster<T>::view(owner.data(), k);
            if (k != 0) {
                const std::uint32_t pos = upTo(in, k - 1), r = upTo(in, k - pos);
                view.remove(pos, r, npos);
                slots.erase(slots.begin() + pos, slots.begin() + pos + r);
                if (!view.empty()) {
                    const int v = anyValue(in);
                    view[0] = E::make(v);
                    slots[0] = v;
                    FUZZ_CHECK(E::read(owner[0]) == Slot(v), "a write through a view missed the owner's storage");
                }
            }
            FUZZ_CHECK(view.borrowed() && view.capacity() == k && view.data() == owner.data(), "view storage");
            FUZZ_CHECK(view.size() == slots.size(), "view count %u, the model %zu", view.size(), slots.size());
            for (std::uint32_t j = 0; j < view.size(); ++j)
                FUZZ_CHECK(E::read(view[j]) == slots[j], "view[%u]", j);
            const x::cluster<T> shared(view);
            FUZZ_CHECK(shared.borrowed() && shared.data() == owner.data() && shared.size() == view.size(),
                       "a copy of a view is a view of the same storage");
            break;
        }
    }
}

// One step on buffer b (model m) with the other buffer o (model n) as a source.
template <typename T>
void bufferStep(FuzzedDataProvider& in, x::buffer<T>& b, std::vector<Slot>& m, const x::buffer<T>& o,
                const std::vector<Slot>& n) {
    using E = Element<T>;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            const std::uint32_t k = upTo(in, 6);
            b.reset(k);
            m.assign(k, E::kDefault);
            break;
        }
        case 1: {
            if (b.capacity() == 0) break;
            const std::uint32_t k = upTo(in, b.capacity() - 1);
            const int v = anyValue(in);
            b[k] = E::make(v);
            m[k] = v;
            break;
        }
        case 2: {  // element-wise assignment, in place for the same capacity, from the other or itself
            const bool self = in.ConsumeBool();
            const std::vector<Slot> from = self ? m : n;
            b = self ? b : o;
            m = from;
            break;
        }
        case 3: {
            const x::buffer<T> copy(b);
            checkBuffer(copy, m, "buffer copy");
            break;
        }
    }
}

template <typename T>
void runElements(FuzzedDataProvider& in) {
    x::cluster<T> clusters[2];
    ClusterModel clusterModels[2];
    x::buffer<T> buffers[2];
    std::vector<Slot> bufferModels[2];
    for (int step = 0; step < 256 && in.remaining_bytes() > 0; ++step) {
        const int which = in.ConsumeIntegralInRange<int>(0, 3);
        const int t = which & 1, o = 1 - t;
        if (which < 2)
            clusterStep(in, clusters[t], clusterModels[t], clusters[o], clusterModels[o]);
        else
            bufferStep(in, buffers[t], bufferModels[t], buffers[o], bufferModels[o]);
        checkCluster(clusters[0], clusterModels[0], "cluster 0");
        checkCluster(clusters[1], clusterModels[1], "cluster 1");
        checkBuffer(buffers[0], bufferModels[0], "buffer 0");
        checkBuffer(buffers[1], bufferModels[1], "buffer 1");
    }
}

// Strings: the model is the characters, embedded NULs included.
void checkString(const String& s, const std::string& m, const char* which) {
    FUZZ_CHECK(s.length() == m.size(), "%s: length %u, the model %zu", which, s.length(), m.size());
    FUZZ_CHECK(std::memcmp(s.text(), m.data(), m.size()) == 0, "%s: other characters", which);
    FUZZ_CHECK(s.text()[s.length()] == '\0', "%s: no terminating NUL", which);
}

std::string upToNul(const std::string& s) { return std::string(s.c_str()); }

std::string folded(std::string s, bool caseSensitive) {
    if (!caseSensitive)
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return s;
}

// equals: this string from start, against other, over at most count positions.
bool modelEquals(const std::string& mine, const std::string& other, bool caseSensitive, bool prefix,
                 std::uint32_t count, std::uint32_t start) {
    if (start > mine.size()) return false;
    const std::string a = folded(mine.substr(start, count), caseSensitive);
    const std::string b = folded(other.substr(0, count), caseSensitive);
    return prefix ? a.size() <= b.size() && b.compare(0, a.size(), a) == 0 : a == b;
}

// find: from first towards last, both inclusive, backwards when first > last.
std::uint32_t modelFind(const std::string& s, char c, std::uint32_t first, std::uint32_t last) {
    std::size_t r;
    if (first <= last) {
        r = s.find(c, first);
        if (r != std::string::npos && r > last) r = std::string::npos;
    } else {
        if (last >= s.size()) return npos;
        r = s.rfind(c, first);
        if (r != std::string::npos && r < last) r = std::string::npos;
    }
    return r == std::string::npos ? npos : static_cast<std::uint32_t>(r);
}

std::uint32_t anyPosition(FuzzedDataProvider& in) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 240) return pick % 24u;
    return pick < 248 ? npos - (pick - 240u) : in.ConsumeIntegral<std::uint32_t>();
}

constexpr std::size_t kMaxJoined = 512;

void runStrings(FuzzedDataProvider& in) {
    String strings[2];
    std::string models[2];
    for (int step = 0; step < 256 && in.remaining_bytes() > 0; ++step) {
        const int t = in.ConsumeIntegralInRange<int>(0, 1), o = 1 - t;
        String& s = strings[t];
        std::string& m = models[t];
        const String& other = strings[o];
        const std::string& otherModel = models[o];
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
            case 0: {  // from a text, up to its NUL and at most n characters
                const std::string bytes = in.ConsumeRandomLengthString(12);
                const std::uint32_t n = in.ConsumeBool() ? npos : upTo(in, 14);
                s = String(bytes.c_str(), n);
                m = upToNul(bytes).substr(0, n);
                FUZZ_CHECK(!m.empty() || s.data() == nullptr, "an empty string with storage");
                break;
            }
            case 1: {  // filled by the caller, NULs inside included
                const std::string bytes = in.ConsumeRandomLengthString(12);
                String filled(static_cast<std::uint32_t>(bytes.size()));
                if (!bytes.empty()) std::memcpy(filled.data(), bytes.data(), bytes.size());
                s = filled;
                m = bytes;
                break;
            }
            case 2: {  // assignment from the other string or from itself
                const bool self = in.ConsumeBool();
                const std::string from = self ? m : otherModel;
                s = self ? s : other;
                m = from;
                break;
            }
            case 3: {  // joins, of a string with itself too: the right side counts up to its first NUL
                if (m.size() > kMaxJoined) break;  // a string joined with itself doubles
                const int form = in.ConsumeIntegralInRange<int>(0, 3);
                if (form == 0) {
                    s = s + other;
                    m = m + upToNul(otherModel);
                } else if (form == 1) {
                    s = s + s;
                    m = m + upToNul(m);
                } else if (form == 2) {
                    const std::string text = upToNul(in.ConsumeRandomLengthString(8));
                    s = s + text.c_str();
                    m = m + text;
                } else {
                    const std::string text = upToNul(in.ConsumeRandomLengthString(8));
                    s = text.c_str() + s;
                    m = text + m;
                }
                break;
            }
            case 4: {
                s.writable();
                FUZZ_CHECK(s.data() != nullptr, "writable gave no storage");
                break;
            }
            case 5:
            case 6: {
                const char c = in.ConsumeIntegral<char>();
                const std::uint32_t first = anyPosition(in), last = anyPosition(in);
                const std::uint32_t found = s.find(c, first, last), expected = modelFind(m, c, first, last);
                FUZZ_CHECK(found == expected, "find %d from %u to %u: %u, the model %u", c, first, last, found,
                           expected);
                break;
            }
            case 7:
            case 8: {
                const bool caseSensitive = in.ConsumeBool(), prefix = in.ConsumeBool();
                const std::uint32_t count = anyPosition(in), start = anyPosition(in);
                bool got, expected;
                if (in.ConsumeBool()) {
                    got = s.equals(other, caseSensitive, prefix, count, start);
                    expected = modelEquals(m, otherModel, caseSensitive, prefix, count, start);
                } else {
                    const std::string text = in.ConsumeRandomLengthString(8);
                    got = s.equals(text.c_str(), caseSensitive, prefix, count, start);
                    expected = modelEquals(m, upToNul(text), caseSensitive, prefix, count, start);
                }
                FUZZ_CHECK(got == expected, "equals (case %d, prefix %d, count %u, start %u): %d, the model %d",
                           caseSensitive, prefix, count, start, got, expected);
                break;
            }
            case 9: {
                const String copy(s);
                checkString(copy, m, "string copy");
                break;
            }
        }
        checkString(strings[0], models[0], "string 0");
        checkString(strings[1], models[1], "string 1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Counted::resetCounts();
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: runElements<int>(in); break;
        case 1: runElements<String>(in); break;
        case 2: runElements<Counted>(in); break;
        case 3: runStrings(in); break;
    }
    FUZZ_CHECK(Counted::alive() == 0, "%ld counted elements made and not destroyed", Counted::alive());
    return 0;
}
