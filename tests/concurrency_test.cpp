// Many threads through the loaded module at once: colour requests on shared
// objects while other threads copy those objects, read them through every
// const getter, and change their own copies. A host shades from many threads
// and edits a copy while the original renders, so none of this may disturb a
// colour or an answer; under ThreadSanitizer the same run also shows that no
// two of these operations touch shared state unordered.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/SameBits.h"
#include "tests/LoadedModule.h"

namespace {

using OrzaPlugin::Color;
using OrzaPlugin::Point;
using vexil::host::ColorRequests;
using vexil::host::GroupInfo;
using vexil::host::ParameterInfo;
using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::host::Value;
using vexil::host::sameBits;

using Values = std::vector<std::pair<unsigned, Value>>;

void apply(TextureObject& t, const Values& values) {
    for (const auto& [index, value] : values)
        if (!t.setValue(index, value)) throw std::logic_error("a setter declined parameter " + std::to_string(index));
}

TextureObject textureWith(const Values& values) {
    TextureObject t = vexil::test::newTexture();
    apply(t, values);
    return t;
}

// Bent lines with random widths and colours: every octave of the noise and
// every per-line draw shows in the colours.
const Values kBent = {{0, 0.8f}, {1, 8}, {10, true}, {11, true}, {9, Color{0.1f, 0.9f, 0.3f}}, {5, 0.35f}};
// Strong, rough turbulence across Z, inverted.
const Values kRough = {{0, 2.5f}, {1, 5},    {2, 0.6f}, {3, 2.0f},
                       {4, 7},    {12, Text("Z")}, {8, true}, {5, 0.3f}};
// Straight lines across Y with random widths.
const Values kStraight = {{12, Text("Y")}, {10, true}, {5, 0.6f}, {7, Color{0.8f, 0.7f, 0.2f}}};
// What a thread sets on its own copy while the original is being shaded.
const Values kEdit = {{0, 1.2f}, {1, 3}, {5, 0.45f}, {12, Text("Z")}, {11, true}, {6, Color{0.5f, 0.0f, 0.25f}}};

constexpr int kSamples = 3000;

// Positions spread over 128 units on each axis with every fraction, a few
// far out, and the non-finite ones a host may pass.
Point positionOf(int n) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    switch (n) {
        case 0: return {0.0f, 0.0f, 0.0f};
        case 1: return {-0.05f, 0.05f, -0.05f};
        case 2: return {1.0e6f, -3.0e5f, 7.5e4f};
        case 3: return {-inf, 0.5f, 2.0f};
        case 4: return {nan, nan, nan};
        default: break;
    }
    std::uint64_t h = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    const auto coordinate = [&](int shift) { return static_cast<float>((h >> shift) & 0x1FFFFF) / 16384.0f - 64.0f; };
    return {coordinate(0), coordinate(21), coordinate(42)};
}

std::vector<Color> coloursOf(const TextureObject& t) {
    std::vector<Color> colours(kSamples);
    ColorRequests requests(t.texture());
    for (int n = 0; n < kSamples; ++n) colours[n] = requests.at(positionOf(n));
    return colours;
}

// Everything the const getters answer, in one value.
struct Answers {
    Text label, version, description;
    std::vector<ParameterInfo> parameters;
    std::vector<GroupInfo> groups;
    std::vector<std::optional<Value>> values;
    std::vector<int> found;  // findParameter of each parameter's name

    static Answers of(const TextureObject& t) {
        Answers a{t.label(), t.version(), t.description(), t.parameters(), t.groups(), {}, {}};
        for (const ParameterInfo& p : a.parameters) {
            a.values.push_back(t.value(p.index));
            a.found.push_back(t.object().findParameter(p.name ? p.name->c_str() : nullptr));
        }
        return a;
    }

    bool operator==(const Answers& o) const {
        const auto sameParameter = [](const ParameterInfo& a, const ParameterInfo& b) {
            return a.index == b.index && a.name == b.name && a.type == b.type && a.choices == b.choices;
        };
        const auto sameGroup = [](const GroupInfo& a, const GroupInfo& b) { return a.name == b.name && a.items == b.items; };
        return label == o.label && version == o.version && description == o.description &&
               std::equal(parameters.begin(), parameters.end(), o.parameters.begin(), o.parameters.end(), sameParameter) &&
               std::equal(groups.begin(), groups.end(), o.groups.begin(), o.groups.end(), sameGroup) &&
               values == o.values && found == o.found;
    }
};

// One shared object and what it must answer, measured on one thread first;
// also what a copy of it answers once kEdit is set on the copy.
struct Subject {
    explicit Subject(const Values& settings)
        : object(textureWith(settings)), colours(coloursOf(object)), answers(Answers::of(object)) {
        TextureObject edited = object.copy();
        apply(edited, kEdit);
        editedColours = coloursOf(edited);
        editedAnswers = Answers::of(edited);
    }

    const TextureObject object;
    const std::vector<Color> colours;
    const Answers answers;
    std::vector<Color> editedColours;
    Answers editedAnswers;
};

// Faults found on the worker threads, reported on the test's own thread once
// they are joined.
class Faults {
public:
    void add(std::string what) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.size() < 20) lines_.push_back(std::move(what));
        ++count_;
    }
    std::string summary() const {
        std::string s = std::to_string(count_) + " faults";
        for (const std::string& line : lines_) s += "\n  " + line;
        return s;
    }
    int count() const { return count_; }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    int count_ = 0;
};

void checkColours(const std::vector<Color>& got, const std::vector<Color>& expected, const std::string& who,
                  Faults& faults) {
    for (int n = 0; n < kSamples; ++n)
        if (!sameBits(got[n], expected[n])) {
            faults.add(who + ": sample " + std::to_string(n) + " differs from the single-threaded colour");
            return;
        }
}

// Runs, all released at once: `evaluators` threads that each shade every
// subject over all positions, in an order of their own, three times; per
// subject, a reader that copies the object and compares the copy's and the
// original's getter answers, and an editor that copies the object, checks the
// copy's colours, sets kEdit on the copy and checks it again. Readers and
// editors go on until the last evaluator is done.
void shadeTogether(const std::vector<const Subject*>& subjects, int evaluators, Faults& faults) {
    const int others = 2 * static_cast<int>(subjects.size());
    std::latch start(evaluators + others);
    std::atomic<int> shading{evaluators};
    std::vector<std::thread> threads;

    for (int k = 0; k < evaluators; ++k)
        threads.emplace_back([&, k] {
            std::vector<std::vector<Color>> got(subjects.size(), std::vector<Color>(kSamples));
            std::vector<std::unique_ptr<ColorRequests>> requests;
            for (const Subject* s : subjects) requests.push_back(std::make_unique<ColorRequests>(s->object.texture()));
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round)
                for (int n = 0; n < kSamples; ++n) {
                    const int m = (n * 37 + k * 211 + round * 997) % kSamples;
                    for (std::size_t i = 0; i < subjects.size(); ++i) {
                        const std::size_t j = (i + static_cast<std::size_t>(k)) % subjects.size();
                        got[j][m] = requests[j]->at(positionOf(m));
                    }
                }
            shading.fetch_sub(1);
            for (std::size_t j = 0; j < subjects.size(); ++j)
                checkColours(got[j], subjects[j]->colours, "evaluator " + std::to_string(k) + ", object " + std::to_string(j),
                             faults);
        });

    for (std::size_t j = 0; j < subjects.size(); ++j) {
        const Subject& s = *subjects[j];
        const std::string object = "object " + std::to_string(j);
        threads.emplace_back([&, object] {
            start.arrive_and_wait();
            int rounds = 0;
            do {
                if (!(Answers::of(s.object) == s.answers)) faults.add("reader, " + object + ": the original's answers changed");
                const TextureObject copy = s.object.copy();
                if (!(Answers::of(copy) == s.answers)) faults.add("reader, " + object + ": a copy answers differently");
                ++rounds;
            } while (shading.load() > 0 && rounds < 1000);
        });
        threads.emplace_back([&, object] {
            start.arrive_and_wait();
            int rounds = 0;
            do {
                TextureObject copy = s.object.copy();
                checkColours(coloursOf(copy), s.colours, "editor, " + object + ", the copy", faults);
                apply(copy, kEdit);
                checkColours(coloursOf(copy), s.editedColours, "editor, " + object + ", the edited copy", faults);
                if (!(Answers::of(copy) == s.editedAnswers)) faults.add("editor, " + object + ": the edited copy's answers");
                ++rounds;
            } while (shading.load() > 0 && rounds < 100);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

constexpr int kEvaluators = 15;

TEST(Concurrency, FifteenThreadsShadeOneObjectWhileOthersCopyReadAndEditCopies) {
    const Subject bent(kBent);
    ASSERT_FALSE(bent.answers == bent.editedAnswers) << "the edit must show in the answers";
    ASSERT_FALSE(std::equal(bent.colours.begin(), bent.colours.end(), bent.editedColours.begin(),
                            [](const Color& a, const Color& b) { return sameBits(a, b); }))
        << "the edit must show in the colours";
    Faults faults;
    shadeTogether({&bent}, kEvaluators, faults);
    EXPECT_EQ(faults.count(), 0) << faults.summary();
    EXPECT_TRUE(Answers::of(bent.object) == bent.answers) << "the edits went to the copies only";
    checkColours(coloursOf(bent.object), bent.colours, "afterwards", faults);
    EXPECT_EQ(faults.count(), 0) << faults.summary();
}

TEST(Concurrency, FifteenThreadsShadeThreeObjectsAtOnceWhileOthersCopyReadAndEditCopies) {
    const Subject bent(kBent), rough(kRough), straight(kStraight);
    Faults faults;
    shadeTogether({&bent, &rough, &straight}, kEvaluators, faults);
    EXPECT_EQ(faults.count(), 0) << faults.summary();
    for (const Subject* s : {&bent, &rough, &straight}) {
        EXPECT_TRUE(Answers::of(s->object) == s->answers) << "the edits went to the copies only";
        checkColours(coloursOf(s->object), s->colours, "afterwards", faults);
    }
    EXPECT_EQ(faults.count(), 0) << faults.summary();
}

}  // namespace
