/*
 * Pins down the storage rules of x::string<char> through its public calls: how a string counts,
 * shares, copies, searches, compares and joins its characters. An owned string's header holds
 * twice a count that includes the terminator, and length() follows the header rather than the
 * first NUL. A string without storage has header 0 and reads a shared static NUL instead of a null
 * pointer. The tests compare addresses as well as text, since an address shows whether storage was
 * reused, shared or replaced.
 */
#include <gtest/gtest.h>

#include <utility>

#include <string>

#include "core/String.h"

namespace {

using String = x::string<char>;
// One value in three roles: no limit on a count, the far end of a search range, and find()'s
// answer for no match.
constexpr std::uint32_t kAll = x::npos;

// Takes length() characters, so a NUL inside the string stays in the comparison, where a C-string
// check would stop at it.
std::string bytes(const String& s) { return std::string(s.text(), s.length()); }

TEST(String, EmptyFormsHaveNoStorageAndReadTheSharedEmptyText) {
    // A count of 0 wins over the text "abc", and a count of 5 cannot extend an empty text, so
    // neither form allocates.
    const String forms[] = {String(nullptr), String(""), String("abc", 0), String(0u), String("", 5), String()};
    for (const String& s : forms) {
        EXPECT_EQ(s.data(), nullptr);
        EXPECT_EQ(s.header(), 0u);
        EXPECT_EQ(s.length(), 0u);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.text(), &String::xlazy);
        EXPECT_EQ(*s.text(), '\0');
    }
}

TEST(String, ConstructionCountsTheTerminator) {
    const String abc("abc");
    EXPECT_EQ(abc.header(), 8u) << "count 4 (with the NUL) times 2, owned";
    EXPECT_EQ(abc.length(), 3u);
    EXPECT_STREQ(abc.text(), "abc");
    EXPECT_EQ(bytes(String("abc", 2)), "ab");
    EXPECT_EQ(bytes(String("ab", 10)), "ab");
    EXPECT_EQ(bytes(String("a\0b", 3)), "a") << "stops at the first NUL";

    // The numeric constructor takes a length without the terminator: 5 gives capacity 6. The bytes
    // between the first and the last are not pinned here, so fill them before reading them.
    const String reserved(5u);
    EXPECT_EQ(reserved.length(), 5u);
    EXPECT_EQ(reserved.capacity(), 6u);
    EXPECT_STREQ(reserved.text(), "") << "first byte NUL";
    EXPECT_EQ(reserved.text()[5], '\0') << "last byte NUL";
    EXPECT_FALSE(reserved.empty()) << "length comes from the header";
}

TEST(String, CopiesAreIndependentAndAssignmentReusesStorageOfTheSameCount) {
    String a("abc");
    String b(a);
    EXPECT_NE(a.data(), b.data());
    b.writable()[0] = 'x';
    EXPECT_EQ(bytes(a), "abc");
    EXPECT_EQ(bytes(b), "xbc");

    // "abc" and "def" both have count 4, so the address must survive; "longer" has count 7 and
    // needs another block. The saved pointer is compared but never dereferenced, as its storage
    // may be gone by then.
    const char* before = b.data();
    b = String("def");
    EXPECT_EQ(b.data(), before) << "same count: assigned in place";
    EXPECT_EQ(bytes(b), "def");
    b = String("longer");
    EXPECT_NE(b.data(), before);
    EXPECT_EQ(bytes(b), "longer");
    b = String();
    EXPECT_EQ(b.data(), nullptr) << "assigning the empty string releases the storage";
    // as_const makes the source a const reference, so the copying assignment runs on the string
    // itself: here without storage, below with characters that must not be lost before they are
    // copied.
    b = std::as_const(b);
    EXPECT_TRUE(b.empty());
    a = std::as_const(a);
    EXPECT_EQ(bytes(a), "abc");
}

// The shared empty text must not be written, so writable() first gives the string a count of 1:
// header 1 * 2 = 2, length 0. Being empty therefore does not tell whether there is storage.
TEST(String, WritingIntoAStringWithoutStorageGivesItOneNul) {
    String s;
    char* chars = s.writable();
    EXPECT_EQ(s.header(), 2u);
    EXPECT_EQ(chars[0], '\0');
    EXPECT_TRUE(s.empty());
    EXPECT_NE(s.text(), &String::xlazy);
}

TEST(String, BorrowedStorageIsSharedByCopiesAndWrittenInPlace) {
    // Five letters and the NUL make the 6 passed to view(). The array must outlive both strings,
    // which point into it.
    char storage[] = "hello";
    String view = String::view(storage, 6);
    EXPECT_TRUE(view.borrowed());
    String copy(view);
    EXPECT_EQ(copy.data(), storage) << "a borrowed source is shared";
    view = String("jelly");
    EXPECT_STREQ(storage, "jelly") << "written in place";
    // Count 3 replaces the first three bytes of "jelly" with a, b and NUL, leaving l, y and NUL.
    // Unlike owned storage, the borrowed buffer is kept when the counts differ.
    view = String("ab");
    EXPECT_EQ(std::string(storage, 6), std::string("ab\0ly\0", 6)) << "only the source's count is written";
    EXPECT_EQ(view.capacity(), 6u);
}

// Both ends of the range are inclusive, and first greater than last searches backward: in "./a/b",
// going from 4 down to 2 meets the slash at 3. A last index of 99 is cut to the text, while a
// range wholly outside it, such as 5 to npos, finds nothing.
TEST(String, Find) {
    const String path("./a/b");
    const struct {
        const char* text;
        char c;
        std::uint32_t first, last, expected;
    } cases[] = {
        {"./a/b", '/', 0, kAll, 1},  {"./a/b", '/', 2, kAll, 3},       {"./a/b", '/', kAll, 0, 3},
        {"./a/b", 'x', 0, kAll, kAll}, {"./a/b", '.', 0, 0, 0},       {"./a/b", '/', 0, 0, kAll},
        {"./a/b", '/', 2, 2, kAll},  {"./a/b", '/', 4, 2, 3},          {"./a/b", '.', 3, 0, 0},
        {"./a/b", '/', 5, kAll, kAll}, {"./a/b", '/', kAll, 5, kAll}, {"./a/b", 'b', 2, 99, 4},
        {"", '/', 0, kAll, kAll},    {"", '/', kAll, 0, kAll},         {"", '\0', 0, kAll, kAll},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.text).find(c.c, c.first, c.last), c.expected)
            << c.text << " '" << c.c << "' " << c.first << ".." << c.last;
    EXPECT_EQ(path.find('\0', 0, kAll), kAll) << "the terminator is not searched";
}

// start skips characters of this string alone, and count limits the comparison on both sides:
// "./x/y" from 3 for 2 characters is "/y". prefix asks whether this string begins the other, so
// "ab" matches "abc" but not the reverse. A start equal to the length leaves an empty rest that
// can match; one past it fails even against an empty text.
TEST(String, EqualsBothForms) {
    const struct {
        const char* mine;
        const char* other;
        bool caseSensitive, prefix;
        std::uint32_t count, start;
        bool expected;
    } cases[] = {
        {"Abc", "aBC", true, false, kAll, 0, false},   {"Abc", "aBC", false, false, kAll, 0, true},
        {"[", "{", false, false, kAll, 0, false},      {"@", "`", false, false, kAll, 0, false},
        {"./a/b", "./a/", true, false, 4, 0, true},    {"./a", "./a/", true, false, 4, 0, false},
        {"ab", "abc", true, false, kAll, 0, false},    {"ab", "abc", true, true, kAll, 0, true},
        {"abc", "ab", true, false, kAll, 0, false},    {"abc", "ab", true, true, kAll, 0, false},
        {"abc", "", true, false, kAll, 4, false},      {"abc", "", true, false, kAll, 3, true},
        {"abc", "zzz", true, false, 0, 0, true},       {"abc", "bc", true, false, 2, 1, true},
        {"./x/y", "/y", true, false, 2, 3, true},      {"", "", true, false, kAll, 0, true},
        {"", "a", true, false, kAll, 0, false},        {"", "a", true, true, kAll, 0, true},
        {"abc", "abc", true, false, kAll, 0, true},    {"abc", "abd", true, true, kAll, 0, false},
        // The ends of the ranges: equal strings as a prefix (both end together),
        {"abc", "abc", true, true, kAll, 0, true},     {"aBc", "Abc", false, true, kAll, 0, true},
        {"", "", true, true, kAll, 0, true},           {"abc", "c", true, true, kAll, 2, true},
        {"abc", "", true, true, kAll, 3, true},        {"abc", "", true, true, kAll, 4, false},
        // a count that ends exactly at either length or one past it,
        {"ab", "abc", true, false, 2, 0, true},        {"ab", "abc", true, false, 3, 0, false},
        {"abc", "ab", true, false, 2, 0, true},        {"abc", "ab", true, false, 3, 0, false},
        {"abc", "abd", true, false, 2, 0, true},       {"abc", "abd", true, false, 3, 0, false},
        // and folding: 'A' and 'Z' fold both ways, '@' and '[' beside them do not.
        {"A", "a", false, false, kAll, 0, true},       {"a", "A", false, false, kAll, 0, true},
        {"Z", "z", false, false, kAll, 0, true},       {"z", "Z", false, false, kAll, 0, true},
        {"A", "a", true, false, kAll, 0, false},       {"Z", "z", true, false, kAll, 0, false},
        {"`", "@", false, false, kAll, 0, false},      {"{", "[", false, false, kAll, 0, false},
        {"@[", "@[", false, false, kAll, 0, true},     {"AZ@[", "az@[", false, true, kAll, 0, true},
    };
    // The bracket and at-sign rows guard the folding: '[' and '{' differ by 32 in ASCII just as
    // 'A' and 'a' do, so folding without a letter check would make them equal.
    for (const auto& c : cases) {
        const String mine(c.mine);
        EXPECT_EQ(mine.equals(String(c.other), c.caseSensitive, c.prefix, c.count, c.start), c.expected)
            << c.mine << " ~ " << c.other << " (string)";
        EXPECT_EQ(mine.equals(c.other, c.caseSensitive, c.prefix, c.count, c.start), c.expected)
            << c.mine << " ~ " << c.other << " (text)";
    }
    EXPECT_TRUE(String().equals(String(), true, false, kAll, 0));
    EXPECT_TRUE(String().equals(static_cast<const char*>(nullptr), true, false, kAll, 0));
    EXPECT_FALSE(String("a").equals(static_cast<const char*>(nullptr), true, false, kAll, 0));
}

TEST(String, EqualsReadsOnlyWithinTheLengths) {
    // An embedded NUL counts as a character of this string; the other text ends at its first NUL.
    String embedded(2u);
    embedded.writable()[0] = 'a';
    embedded.writable()[1] = '\0';  // "a\0" of length 2
    // Two characters against one: unequal, and too long to be a prefix. A count of 1 stops before
    // the NUL, so the third check matches.
    EXPECT_FALSE(embedded.equals("a", true, false, kAll, 0));
    EXPECT_FALSE(embedded.equals("a", true, true, kAll, 0));
    EXPECT_TRUE(embedded.equals(String("a"), true, false, 1, 0));
    // No terminator follows the 'Z', so the comparison has to end at index 1.
    const char unterminatedAfterNul[] = {'a', '\0', 'Z'};
    EXPECT_FALSE(embedded.equals(unterminatedAfterNul, true, false, kAll, 0));
}

TEST(String, Concatenation) {
    const String ab("ab");
    EXPECT_EQ(bytes(ab + String("")), "ab");
    EXPECT_EQ(bytes(String("") + ab), "ab");
    EXPECT_EQ(bytes(ab + "cd"), "abcd");
    EXPECT_EQ(bytes("cd" + ab), "cdab");
    EXPECT_EQ(bytes(ab + static_cast<const char*>(nullptr)), "ab");
    // Two empty sides give no storage at all, not a lone NUL as writable() does.
    EXPECT_EQ((String("") + "").data(), nullptr);
    EXPECT_EQ((String() + String()).data(), nullptr);
    EXPECT_EQ(("" + String()).data(), nullptr);

    // The left string counts by its header, the right one of two strings by its text.
    String reserved(3u);
    reserved.writable()[0] = 'x';
    reserved.writable()[1] = reserved.writable()[2] = '\0';  // "x\0\0", length 3
    EXPECT_EQ((reserved + ab).length(), 5u);
    // On the right the text ends at its first NUL, so the sum is 2 + 1; on the left the same
    // string gave 3 + 2.
    EXPECT_EQ((ab + reserved).length(), 3u);
    EXPECT_EQ(bytes(ab + reserved), "abx");
    EXPECT_EQ(("-" + reserved).length(), 4u);
}

}  // namespace
