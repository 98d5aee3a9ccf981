// Every image records how it was made: vexil info IMAGE prints the record,
// vexil render --like IMAGE renders the same file again from it, and the
// record adds text to a file without touching a byte of its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/LoadedModule.h"
#include "tests/cli/PngSamples.h"
#include "tests/cli/Tool.h"
#include "tool/image/ImageFile.h"
#include "tool/render/Record.h"
#include "tool/render/RecordText.h"

namespace {

using vexil::host::encodeImage;
using vexil::host::Image;
using vexil::host::ImageFormat;
using vexil::host::PngEncoding;
using vexil::host::Record;
using vexil::test::Cli;
using vexil::test::Result;
using vexil::test::slurp;
using Args = std::vector<std::string>;

// The copy taken by value is what grows, so a shared list such as a case's options stays as it was
// for the next run. The second list lands after the first, and calls can be nested to chain three.
Args joined(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps newline bytes from being translated. An existing file is truncated, and
    // the stream's destructor flushes and closes it on return, so a run started afterwards sees
    // the whole content.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A small image whose channels all differ, NaN and negative values included.
Image varied() {
    Image image(7, 5);
    // Index 0 gives -0.2 and index 20 gives 0.3; indices above 48 go past 1, so both ends of the
    // 8-bit range are overrun.
    for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<float>(i) / 40.0f - 0.2f;
    // NaN compares unequal to itself, so tests on this image compare encoded bytes or record
    // fields, not the floats.
    image.rgb[4] = std::numeric_limits<float>::quiet_NaN();
    return image;
}

// The record of a render of the built module with its defaults.
Record defaultRecord() {
    // A new texture has had no parameter set, so together with value-initialised settings the
    // record holds defaults alone. Tests change single fields of the returned copy to build
    // records the tool would not write itself.
    const vexil::host::TextureObject texture = vexil::test::newTexture();
    return vexil::host::renderRecord(vexil::test::loadedModule(), texture, vexil::host::RenderSettings{});
}

// The texts a file holds for record.
vexil::host::Attributes textsOf(const Record& record, const std::string& pixels = "8-bit sRGB") {
    // The pixels argument is only the label for how the file stores its samples. Tests that leave
    // the default also put it into OpenEXR files, where just the presence of the record matters.
    return vexil::host::labelsOf(record, pixels).texts;
}

// The defaulted comparison lets whole chunk lists be compared with EXPECT_EQ, type, data and order
// together. Length and CRC are not kept, as they follow from the other two.
struct Chunk {
    std::string type;
    std::string data;
    bool operator==(const Chunk&) const = default;
};

// Splits a PNG by its length fields without inflating anything or checking a CRC, so two files are
// compared as they are stored. It expects well-formed input, as the encoder under test makes it.
std::vector<Chunk> pngChunks(const std::string& png) {
    std::vector<Chunk> chunks;
    const auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        // PNG lengths are big-endian, so the first byte ends up highest. Without the cast to
        // unsigned char, a byte from 0x80 up could be sign-extended and overwrite the bits already
        // gathered.
        for (int k = 0; k < 4; ++k) w = (w << 8) | static_cast<unsigned char>(png[at + k]);
        return w;
    };
    // The first chunk follows the 8-byte signature. A chunk has 12 bytes besides its data (length,
    // type and CRC), so fewer than 12 remaining bytes end the walk.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = word(at);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        // An IHDR at 8 has 13 bytes of data: these start at 16, and the next chunk starts at 8 +
        // 12 + 13 = 33.
        at += 12 + length;
    }
    return chunks;
}

// Drops the three PNG text chunk types and keeps the others in order, so the result can be held
// directly against the chunks of an image encoded without a record.
std::vector<Chunk> withoutText(std::vector<Chunk> chunks) {
    std::erase_if(chunks, [](const Chunk& c) { return c.type == "tEXt" || c.type == "iTXt" || c.type == "zTXt"; });
    return chunks;
}

// What follows an OpenEXR file's header and line offset table: its pixel
// chunks, which the header's attributes only move.
std::string exrPixelChunks(const std::string& exr) {
    // The first attribute follows 4 bytes of magic number and 4 of version and flags.
    std::size_t at = 8;
    // An attribute is a name, a type, a 4-byte size and the value; an empty name, a lone zero
    // byte, ends the header. The checked at() throws if a damaged file runs out before that.
    while (exr.at(at) != '\0') {
        at = exr.find('\0', at) + 1;  // name
        at = exr.find('\0', at) + 1;  // type
        std::int32_t size = 0;
        // The bytes are copied as they lie, which needs a little-endian host, since OpenEXR stores
        // its numbers that way. The copy also avoids a misaligned read.
        std::memcpy(&size, exr.data() + at, 4);
        at += 4 + static_cast<std::size_t>(size);
    }
    std::uint64_t first = 0;
    // One past the header's closing zero starts the offset table. Its entries are positions from
    // the start of the file, so a longer header changes them; the table is therefore used to find
    // the pixels but left out of the result. The first entry has to be the lowest for the result
    // to hold all of them.
    std::memcpy(&first, exr.data() + at + 1, 8);
    return exr.substr(first);
}

TEST(Record, TheRecordAddsTextChunksAndLeavesThePixelBytesAlone) {
    const Image image = varied();
    Record record = defaultRecord();
    record.parameters.emplace_back("Größe", "\"weiß\"");  // UTF-8: an iTXt chunk
    const vexil::host::RecordLabels labels = vexil::host::labelsOf(record, "8-bit sRGB");
    ASSERT_EQ(labels.pixelsDigestKey, "vexil:pixelsDigest");
    // Depth and transfer both change the pixel data, so the plain and the recorded file are always
    // made with the same encoding.
    for (const PngEncoding encoding : {PngEncoding{8, false}, PngEncoding{16, false}, PngEncoding{8, true}}) {
        SCOPED_TRACE(std::to_string(encoding.depth) + (encoding.linear ? " linear" : ""));
        const std::vector<Chunk> plain = pngChunks(encodeImage(image, ImageFormat::Png, encoding));
        const std::vector<Chunk> recorded = pngChunks(encodeImage(image, ImageFormat::Png, encoding, {}, textsOf(record)));
        // With the digest of the pixels, as every writer of the tool stores it: one text more.
        const std::vector<Chunk> digested = pngChunks(encodeImage(image, ImageFormat::Png, encoding, {}, textsOf(record),
                                                                  labels.pixelsDigestKey));
        // This also shows that the plain file holds no text chunk, as only the recorded side is
        // filtered.
        EXPECT_EQ(withoutText(recorded), plain);
        EXPECT_EQ(withoutText(digested), plain);
        // The added parameter joins a text that is there anyway, so the total stays at 14, and the
        // digest makes it 15.
        for (const auto& [chunks, texts] : {std::pair(&recorded, 14), std::pair(&digested, 15)}) {
            int text = 0, itxt = 0;
            for (const Chunk& c : *chunks) {
                text += c.type == "tEXt";
                itxt += c.type == "iTXt";
                if (c.type == "IDAT") {
                    // The counts are running totals, checked at each IDAT: a text placed after the
                    // first pixel chunk would leave that check short.
                    EXPECT_EQ(text + itxt, texts) << "the record comes ahead of the pixels";
                }
            }
            EXPECT_EQ(itxt, 1) << "only the text that is not ASCII";
        }
    }
    const std::string plainExr = encodeImage(image, ImageFormat::Exr);
    for (const std::string& key : {std::string(), labels.pixelsDigestKey}) {
        const std::string recordedExr = encodeImage(image, ImageFormat::Exr, {}, {}, textsOf(record), key);
        EXPECT_GT(recordedExr.size(), plainExr.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files; the key
        // tells which round failed.
        EXPECT_TRUE(exrPixelChunks(recordedExr) == exrPixelChunks(plainExr)) << key;
    }
}

// Names and values of any bytes come back as they were, through both formats,
// while the texts in the file stay printable UTF-8 on lines of their own.
TEST(Record, AnyNameAndValueReadsBackExactly) {
    Record record = defaultRecord();
    record.moduleName = "Modul \\ \"ä\"";
    // Each pair aims at one hazard of a text made of name=value lines: an equals sign in the name,
    // line breaks, the escape character itself, bytes that are not valid UTF-8 (a lone 0xff, a
    // cut-off 0xc3), an empty value and control characters. The list is compared in order further
    // down.
    record.parameters = {{"Größe", "\"weiß\""},       {"a=b", "1"},          {"two\nlines", "\"x\ny\""},
                         {"back\\slash", "\\n"},       {"bytes \xff\x01", "\"\xc3\""}, {"empty", ""},
                         {"tab\there", "\"\x7f\""},    {"emoji 🙂", "-nan,inf,-0"}};
    for (const auto& [key, text] : textsOf(record)) {
        // Read as a signed char, a UTF-8 byte such as 0xc3 would be negative and fail the
        // comparison with 0x20.
        for (const unsigned char c : text) EXPECT_TRUE(c >= 0x20 || c == '\n') << key << ": " << int{c};
    }
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vexil-provenance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const auto& [name, format] : {std::pair{"a.png", ImageFormat::Png}, std::pair{"a.exr", ImageFormat::Exr}}) {
        SCOPED_TRACE(name);
        writeFile(dir + "/" + name, encodeImage(varied(), format, {}, {}, textsOf(record)));
        const Record back = vexil::host::readRecord(dir + "/" + name);
        EXPECT_EQ(back.moduleName, record.moduleName);
        EXPECT_EQ(back.parameters, record.parameters);
        // Comparing the texts covers the remaining fields that go into the labels, not just the
        // two changed here.
        EXPECT_EQ(textsOf(back), textsOf(record));
    }
    std::filesystem::remove_all(dir);
    // Malformed escapes must throw, not pass through as text: an unknown letter, a backslash with
    // nothing after it, and \x with one hex digit where two are needed.
    EXPECT_THROW(vexil::host::unescapedField("\\q"), vexil::host::RuntimeError);
    EXPECT_THROW(vexil::host::unescapedField("end\\"), vexil::host::RuntimeError);
    EXPECT_THROW(vexil::host::unescapedField("\\x4"), vexil::host::RuntimeError);
}

// Varied renders, each rendered again from its PNG and from its OpenEXR:
// the same files, byte for byte, and the same pixels.
TEST_F(Cli, RenderLikeAnImageMakesTheSameFileAgain) {
    struct Case {
        const char* what;
        Args options;
        Args png;  // the PNG encoding, given again to the second render
    };
    // The values are hard to carry through text unchanged: decimals with no exact binary form, a
    // negative zero, NaN and infinities. Parameter names come both with spaces and with hyphens,
    // as in line width and line-width.
    const std::vector<Case> cases = {
        {"plane, turbulence, random options, axis Y",
         {"--size", "48x40", "--set", "turbulence=0.6", "--set", "random-color=on", "--set", "random-scale=on", "--set",
          "random fill=0.15,0.3,0.7", "--set", "axis=Y", "--set", "seed=7", "--set", "octaves=5", "--set",
          "line width=0.3"},
         {}},
        {"sphere, aa 3",
         {"--scene", "sphere", "--aa", "3", "--scale", "3", "--size", "40", "--set", "line-width=0.2", "--set",
          "line color=0.6,0.1,0.1"},
         {}},
        {"odd bounds and slice, 16 bits",
         {"--size", "33x17", "--bounds", "-1.3,0.7,2.1,5.3", "--slice", "-0.3", "--set", "axis=Z", "--set", "invert=on",
          "--set", "turbulence=0.25"},
         {"--depth", "16"}},
        {"NaN and unbounded colours, linear",
         {"--size", "24", "--set", "line color=nan,0.5,-0", "--set", "fill color=inf,-1,0.1", "--set", "line-width=0.45",
          "--bounds", "0.1,0.2,3.3,1.7"},
         {"--linear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string exr = file("first.exr"), png = file("first.png");
        ASSERT_EQ(run(joined({"render", "-o", exr, "--quiet"}, c.options)).status, 0);
        // The encoding options go to the PNG runs only; the OpenEXR run above takes just the
        // shared ones.
        const Result first = run(joined(joined({"render", "-o", png, "--quiet"}, c.options), c.png));
        ASSERT_EQ(first.status, 0) << first.err;

        const Result fromExr = run({"render", "--like", exr, "-o", file("again.exr"), "--quiet"});
        ASSERT_EQ(fromExr.status, 0) << fromExr.err;
        EXPECT_TRUE(slurp(file("again.exr")) == slurp(exr)) << "the OpenEXR again, byte for byte";
        const Result fromPng = run(joined({"render", "--like", png, "-o", file("again.png"), "--quiet"}, c.png));
        ASSERT_EQ(fromPng.status, 0) << fromPng.err;
        vexil::test::PngSamples before, after;
        ASSERT_TRUE(vexil::test::readPngSamples(png, before));
        ASSERT_TRUE(vexil::test::readPngSamples(file("again.png"), after));
        EXPECT_EQ(after.depth, before.depth);
        // Samples are compared ahead of the bytes, so a failure shows whether the picture changed
        // or only what is stored around it.
        EXPECT_TRUE(after.samples == before.samples) << "the PNG again, pixel for pixel";
        EXPECT_TRUE(slurp(file("again.png")) == slurp(png)) << "and byte for byte, its record included";
        // The record is the same in either format: the PNG's renders the OpenEXR.
        ASSERT_EQ(run({"render", "--like", png, "-o", file("across.exr"), "--quiet"}).status, 0);
        // The PNG has lost precision, for instance to 8 bits, so equal OpenEXR bytes mean the
        // image was computed from the recorded settings and not converted from the stored pixels.
        EXPECT_TRUE(slurp(file("across.exr")) == slurp(exr));
    }
}

// --set and the view options given with --like change the image's own; the
// rest stays as recorded, and threads are not part of the record.
TEST_F(Cli, RenderLikeTakesTheCommandLineOverTheImage) {
    const Args original = {"--size", "30x20", "--set", "turbulence=0.4", "--set", "axis=Y", "--bounds", "-1,-1,3,2",
                           "--slice", "0.5", "--aa", "2"};
    ASSERT_EQ(run(joined({"render", "-o", file("a.exr"), "--quiet"}, original)).status, 0);
    struct Case {
        Args overrides;
        Args direct;  // the same image without --like
    };
    // Each direct list spells out the merged settings in full. The second row leaves out axis,
    // turbulence and aa, because its overrides set them back to their defaults. In the first,
    // --size 16 replaces 30x20 while the recorded bounds stay.
    const std::vector<Case> cases = {
        {{"--set", "line-width=0.3", "--size", "16"},
         {"--size", "16", "--set", "turbulence=0.4", "--set", "axis=Y", "--set", "line-width=0.3", "--bounds",
          "-1,-1,3,2", "--slice", "0.5", "--aa", "2"}},
        {{"--set", "axis=X", "--set", "turbulence=0", "--bounds", "0,0,1,1", "--aa", "1", "--threads", "3"},
         {"--size", "30x20", "--bounds", "0,0,1,1", "--slice", "0.5"}},
        {{"--scene", "sphere", "--scale", "1.5"},
         {"--size", "30x20", "--set", "turbulence=0.4", "--set", "axis=Y", "--scene", "sphere", "--scale", "1.5",
          "--aa", "2", "--bounds", "-1,-1,3,2", "--slice", "0.5"}},
        {{"--threads", "1"}, original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.overrides));
        const Result like = run(joined({"render", "--like", file("a.exr"), "-o", file("like.exr"), "--quiet"}, c.overrides));
        ASSERT_EQ(like.status, 0) << like.err;
        ASSERT_EQ(run(joined({"render", "-o", file("direct.exr"), "--quiet"}, c.direct)).status, 0);
        // The files are compared whole, record included, so an override must be recorded just as
        // if it had been given directly, and neither --like nor the thread count may leave a
        // trace.
        EXPECT_TRUE(slurp(file("like.exr")) == slurp(file("direct.exr")));
    }
}

TEST_F(Cli, RenderLikeRefusesAnImageItCannotRenderAgain) {
    const Image image = varied();
    writeFile(file("plain.png"), encodeImage(image, ImageFormat::Png));
    writeFile(file("plain.exr"), encodeImage(image, ImageFormat::Exr));
    // The file exists, so its refusal is about the kind of file and not a missing one; it ends
    // with status 2, where the other cases end with 1.
    writeFile(file("notes.txt"), "");
    Record older = defaultRecord();
    older.moduleVersion = "0.9";
    older.view.size = "7x5";  // the size of its pixels: the record is theirs
    writeFile(file("older.exr"), encodeImage(image, ImageFormat::Exr, {}, {}, textsOf(older)));
    Record newer = defaultRecord();
    // A key this tool does not know may change what the pixels mean, so rendering must stop and
    // name it rather than ignore it.
    newer.unknown = {{"vexil:region", "0,0,8,8"}};
    writeFile(file("newer.png"), encodeImage(image, ImageFormat::Png, {}, {}, textsOf(newer)));
    Record broken = defaultRecord();
    broken.view.size = "0x7";
    writeFile(file("broken.png"), encodeImage(image, ImageFormat::Png, {}, {}, textsOf(broken)));
    ASSERT_EQ(run({"render", "--size", "8", "-o", file("made.png"), "--quiet"}).status, 0);
    // A sheet holds two swatches with different settings, so there is no single render to repeat.
    ASSERT_EQ(run({"sweep", "--set", "invert=off,on", "--size", "8", "-o", file("sheet.png"), "--quiet"}).status, 0);

    struct Case {
        std::string image;
        Args more;
        int status;
        std::string message;
        std::string output = "out.png";  // a tile of several names its index
    };
    // Messages are matched as parts of stderr, so rows can leave out paths and endings that vary.
    // Rows that cut the render into tiles need {i} in the output name, or they could fail for that
    // instead of the module.
    const std::vector<Case> cases = {
        {"plain.png", {}, 1, "plain.png holds no record of how it was made"},
        {"plain.exr", {}, 1, "plain.exr holds no record of how it was made"},
        {"missing.png", {}, 1, "missing.png does not exist"},
        {"notes.txt", {}, 2, "unsupported image"},
        {"sheet.png", {}, 1, "sheet.png is a sweep sheet"},
        {"older.exr", {}, 1, "was made by the module \"Vexil Texture\" 0.9; "},
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH}, 1,
         "was made by the module \"Vexil Texture\" 1.0; " + std::string(VEXIL_MISREADING_MODULE_PATH) +
             " is \"Misreading\" 1.0"},
        {"newer.png", {}, 1, "records vexil:region, which vexil 1.1 does not know"},
        // Every way of cutting the render checks the module the same way.
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH, "--region", "0,0,4,4"}, 1, "was made by the module"},
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH, "--grid", "2x2", "--tile", "1"}, 1, "was made by the module",
         "out-{i}.png"},
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH, "--tile", "1/2"}, 1, "was made by the module",
         "out-{i}.png"},
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH, "--frame", "3"}, 1, "was made by the module"},
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH, "--frames", "3-3"}, 1, "was made by the module"},
        {"made.png", {"--module", VEXIL_MISREADING_MODULE_PATH, "--skip-existing"}, 1, "was made by the module"},
        {"broken.png", {}, 1, "its record holds invalid size \"0x7\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const Result r = run(joined({"render", "--like", file(c.image), "-o", file(c.output)}, c.more));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Without --quiet in the command, this also shows that no progress or warning is printed
        // before the refusal.
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << r.err;
        // A refusal must come before any output is created, so neither a finished nor a partial
        // file with the output's name may remain.
        for (const std::string& name : leftovers()) EXPECT_FALSE(name.starts_with("out")) << name;
    }
    // vexil info reads the same records and refuses the same files.
    for (const char* name : {"plain.png", "plain.exr", "missing.png"}) {
        const Result r = run({"info", file(name)});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(run({"info", file("notes.txt")}).status, 2);
    // The module info checks the parameters with is --module's, or the default one.
    const Result checked = run({"info", file("made.png"), "--module", VEXIL_MODULE_PATH});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out.find("unchecked"), std::string::npos) << checked.out;
    const Result other = run({"info", file("made.png"), "--module", VEXIL_MISREADING_MODULE_PATH});
    EXPECT_EQ(other.status, 0) << other.err;
    // Another module does not stop info: the record can still be printed, only its parameters
    // cannot be checked, so the status is 0 and the output says why.
    EXPECT_NE(other.out.find("\nunchecked   parameters: the module " + std::string(VEXIL_MISREADING_MODULE_PATH) +
                             " is \"Misreading\" 1.0, not the record's \"Vexil Texture\" 1.0;"),
              std::string::npos)
        << other.out;
    // The expected count comes from the run with the right module, so the notice must be the one
    // added line and nothing else may be dropped.
    EXPECT_TRUE(vexil::test::hasLines(other.out, std::count(checked.out.begin(), checked.out.end(), '\n') + 1))
        << other.out;
}

TEST_F(Cli, InfoPrintsAnImagesRecord) {
    const Args options = {"--size", "12x9", "--set", "line color=nan,0.5,-0", "--set", "axis=Y", "--bounds",
                          "-1.3,0.7,2.1,5.3", "--slice", "0.1", "--scene", "sphere", "--aa", "3"};
    ASSERT_EQ(run(joined({"render", "-o", file("a.png"), "--quiet"}, options)).status, 0);
    ASSERT_EQ(run(joined({"render", "-o", file("a.exr"), "--quiet"}, options)).status, 0);
    const Result png = run({"info", file("a.png")});
    const Result exr = run({"info", file("a.exr")});
    ASSERT_EQ(png.status, 0) << png.err;
    ASSERT_EQ(exr.status, 0) << exr.err;
    // Leading and trailing newlines tie each entry to a whole line, so size 12x9 cannot match
    // inside a longer value. Scale was not given and still appears, as defaults are recorded too.
    // Names come back in the module's spelling, and -0 keeps its sign.
    for (const char* line :
         {"\ntool        vexil 1.1\n", "\nmodule      Vexil Texture\n", "\nversion     1.0\n", "\ntemplate    Template Texture\n",
          "\ncosine      " VEXIL_TEST_COSINE "\n", "\nscene       sphere\n", "\nsize        12x9\n", "\nbounds      -1.3,0.7,2.1,5.3\n", "\nslice       0.1\n",
          "\nscale       2\n", "\naa          3\n", "\nparameters\n  Turbulence=0\n", "\n  Line Color=nan,0.5,-0\n",
          "\n  Axis=\"Y\"\n"})
        EXPECT_NE(png.out.find(line), std::string::npos) << line << png.out;
    // One record in either format, but for how each stores the pixels, and what they are.
    const auto settingsOf = [](std::string out) {
        for (const char* line : {"\npixels      ", "\npixelsDigest "}) {
            const std::size_t at = out.find(line);
            // Erases from the newline before the label up to, but not including, the one after the
            // value, so the neighbouring lines stay separate.
            out.erase(at, out.find('\n', at + 1) - at);
        }
        // The first line is dropped as well, since it may differ between the two files.
        return out.substr(out.find('\n'));
    };
    EXPECT_EQ(settingsOf(png.out), settingsOf(exr.out));
    EXPECT_NE(png.out.find("\npixels      8-bit sRGB\n"), std::string::npos);
    EXPECT_NE(exr.out.find("\npixels      float\n"), std::string::npos);
    for (const Result* r : {&png, &exr}) {
        const std::size_t at = r->out.find("\npixelsDigest ");
        ASSERT_NE(at, std::string::npos) << r->out;
        // 14 is the length of the searched label: a newline, 12 letters and a space. What remains
        // up to the line's end must be 16 lowercase hex digits.
        const std::string digest = r->out.substr(at + 14, r->out.find('\n', at + 1) - at - 14);
        EXPECT_EQ(digest.size(), 16u) << digest;
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
    // The fixed total catches a line added to or lost from the listing, which the searches above
    // would miss.
    EXPECT_TRUE(vexil::test::hasLines(png.out, 17 + 13));

    const Result json = run({"info", file("a.exr"), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // View values are JSON strings in the record's own spelling, which also lets nan and -0
    // through, while aa is a plain number. The quotes around a choice such as Y belong to the
    // value and so appear escaped.
    for (const char* part : {"\"tool\": \"vexil 1.1\"",
                             "\"module\": {\"name\": \"Vexil Texture\", \"version\": \"1.0\", \"template\": \"Template Texture\"}",
                             "\"cosine\": \"" VEXIL_TEST_COSINE "\", \"cosineNamed\": true",
                             "\"view\": {\"scene\": \"sphere\", \"size\": \"12x9\", \"bounds\": \"-1.3,0.7,2.1,5.3\", "
                             "\"slice\": \"0.1\", \"scale\": \"2\", \"aa\": 3}",
                             "{\"name\": \"Line Color\", \"value\": \"nan,0.5,-0\"}",
                             "{\"name\": \"Axis\", \"value\": \"\\\"Y\\\"\"}"})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;

    // A sweep sheet records its lists, each value exact, the size of a swatch.
    ASSERT_EQ(run({"sweep", "--set", "line width=0.05,0.2", "--set", "fill color=#ff0000,0,1,0", "--size", "10x6", "-o",
                   file("sheet.exr"), "--quiet"}).status, 0);
    const Result sheet = run({"info", file("sheet.exr")});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_NE(sheet.out.find("\nsize        10x6 (each swatch)\n"), std::string::npos) << sheet.out;
    // A hex colour counts as one value and three plain numbers as another, so #ff0000,0,1,0 is two
    // colours, written out as 1,0,0 and 0,1,0 in one list.
    EXPECT_NE(sheet.out.find("\nsweep\n  Line Width=0.05,0.2\n  Fill Color=1,0,0,0,1,0\n"), std::string::npos)
        << sheet.out;
    // Parameter settings differ from swatch to swatch, so the sheet lists them under sweep and has
    // no parameters section.
    EXPECT_EQ(sheet.out.find("parameters"), std::string::npos);
    const Result sheetJson = run({"info", file("sheet.exr"), "--json"});
    EXPECT_NE(sheetJson.out.find("\"sweep\": [\n    {\"name\": \"Line Width\", \"values\": \"0.05,0.2\"},"),
              std::string::npos)
        << sheetJson.out;
}

TEST_F(Cli, VersionNamesTheToolAndTheModule) {
    struct Case {
        Args args;
        int status;
        std::string out;
    };
    const std::string path = VEXIL_MODULE_PATH;
    const std::string module = "module Vexil Texture 1.0 (" + path + ")\n";
    const std::string given = "module from --module: ";
    // The expected output is a prefix, so the row with the wrong template can stop before the
    // reason. A module that is missing or unusable still gives status 0, because the tool's own
    // version can be told without it.
    const std::vector<Case> cases = {
        {{"--version"}, 0, "vexil 1.1\n" + module + "module from the default search: " + path + "\n"},
        {{"--version", "--module", path}, 0, "vexil 1.1\n" + module + given + path + "\n"},
        {{"--module", path, "--version"}, 0, "vexil 1.1\n" + module + given + path + "\n"},
        {{"--version", "--module", file("none.so")}, 0,
         "vexil 1.1\nmodule none: module " + file("none.so") + " does not exist\n" + given + file("none.so") + "\n"},
        {{"--version", "--module", VEXIL_OTHER_TEMPLATE_PATH}, 0, "vexil 1.1\nmodule none: "},
        {{"--module", path, "info"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // For the refused command the prefix is empty and matches anything; the line count below
        // is what requires stdout to be empty there.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        // Success prints three lines: the tool, the module or why there is none, and where the
        // module path came from.
        EXPECT_TRUE(vexil::test::hasLines(r.out, c.status == 0 ? 3 : 0)) << r.out;
    }
}

}  // namespace
