// Files made to hurt the tool, as a farm's inputs may be: texts that claim
// gigabytes, damaged chunks, control bytes for the terminal, a FIFO where an
// image should be; and records that no command line could give. Each gets
// one line on standard error that names the file, the tool's status for a
// file that fails, nothing on standard output and no file written, within a
// memory and time that a small file deserves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/LoadedModule.h"
#include "tests/cli/Tool.h"
#include "tool/base/MessageText.h"
#include "tool/image/ImageFile.h"
#include "tool/render/Record.h"

namespace {

namespace fs = std::filesystem;
using vexil::host::Attributes;
using vexil::host::encodeImage;
using vexil::host::Image;
using vexil::host::ImageFormat;
using vexil::host::Record;
using vexil::test::Cli;
using vexil::test::Launch;
using vexil::test::Result;
using vexil::test::slurp;
using Args = std::vector<std::string>;

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The record of a render of the built module with its defaults, 8x6 pixels.
Record defaultRecord() {
    vexil::host::RenderSettings view;
    view.width = 8;
    view.height = 6;
    return vexil::host::renderRecord(vexil::test::loadedModule(), vexil::test::newTexture(), view);
}

// The texts a file holds for record: its digest that of its settings, as a
// render writes it, whatever the settings say.
Attributes textsOf(const Record& record, const std::string& pixels = "8-bit sRGB") {
    return vexil::host::labelsOf(record, pixels).texts;
}

Image grey(int width = 8, int height = 6) {
    Image image(width, height);
    std::fill(image.rgb.begin(), image.rgb.end(), 0.5f);
    return image;
}

std::string pngOf(const Attributes& texts) { return encodeImage(grey(), ImageFormat::Png, {}, {}, texts); }
std::string exrOf(const Attributes& texts) { return encodeImage(grey(), ImageFormat::Exr, {}, {}, texts); }

void putWord(std::string& bytes, std::size_t at, std::uint32_t word) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(word >> (24 - 8 * k));
}

std::string chunk(const std::string& type, const std::string& data) {
    std::string bytes(4, '\0');
    putWord(bytes, 0, static_cast<std::uint32_t>(data.size()));
    bytes += type + data;
    const std::string covered = type + data;
    std::string crc(4, '\0');
    putWord(crc, 0,
            static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size()))));
    return bytes + crc;
}

// A PNG with one chunk more ahead of its image data, its length field
// claiming what the caller says (by default, the data's own length).
std::string withChunk(std::string png, const std::string& type, const std::string& data,
                      std::optional<std::uint32_t> claimed = std::nullopt) {
    std::string added = chunk(type, data);
    if (claimed) putWord(added, 0, *claimed);
    png.insert(png.find("IDAT") - 4, added);
    return png;
}

// A PNG whose first chunk of that type, its data beginning with start, has
// a CRC that is not its own.
std::string withBrokenCrc(std::string png, const std::string& type, const std::string& start = "") {
    const auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w = (w << 8) | static_cast<unsigned char>(png[at + k]);
        return w;
    };
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + word(at)) {
        if (png.compare(at + 4, 4, type) != 0 || png.compare(at + 8, start.size(), start) != 0) continue;
        png[at + 8 + word(at)] ^= 1;
        return png;
    }
    ADD_FAILURE() << "no " << type << " chunk to break";
    return png;
}

// An OpenEXR file whose string attribute name claims size bytes, the rest as written.
std::string withClaimedAttribute(std::string exr, const std::string& name, std::uint32_t size) {
    const std::string field = name + std::string(1, '\0') + "string" + std::string(1, '\0');
    const std::size_t at = exr.find(field) + field.size();
    for (int k = 0; k < 4; ++k) exr[at + k] = static_cast<char>(size >> (8 * k));  // little-endian
    return exr;
}

// The texts with the value of key replaced.
Attributes replaced(Attributes texts, const std::string& key, const std::string& value) {
    for (auto& [name, text] : texts)
        if (name == key) text = value;
    return texts;
}

bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\n' || static_cast<unsigned char>(c) >= 0x20; });
}

// How the tool is started for a hostile file: bounded in memory (a file of
// kilobytes that makes the tool allocate gigabytes fails here), and in time
// by the caller.
Launch bounded(const Args& args) {
    Launch how;
    how.args = args;
    if (!vexil::test::kSanitizerReservesAddressSpace) how.addressSpace = rlim_t{1} << 30;
    return how;
}

TEST_F(Cli, HostileFilesGetOneLineAndTheStatusOfAFileThatFails) {
    const Attributes texts = textsOf(defaultRecord());
    writeFile(file("good.png"), pngOf(texts));
    writeFile(file("good.exr"), exrOf(texts));
    ASSERT_EQ(
        run({"render", "--size", "8x6", "--grid", "2x1", "--tile", "1", "-o", file("tile-{i}.exr"), "--quiet"}).status,
        0);
    const std::string good = pngOf(texts), goodExr = exrOf(texts);
    const std::string huge = "2147483632 bytes";  // 0x7ffffff0, claimed by a file of kilobytes
    const std::string bomb = [] {
        std::string zeros(5u << 20, 'a');
        std::string packed(compressBound(static_cast<uLong>(zeros.size())), '\0');
        uLongf size = static_cast<uLongf>(packed.size());
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
                 static_cast<uLong>(zeros.size()));
        packed.resize(size);
        return std::string("Comment") + '\0' + '\0' + packed;
    }();
    writeFile(file("tEXt.png"), withChunk(good, "tEXt", std::string("Comment") + '\0' + "x", 0x7ffffff0));
    writeFile(file("iTXt.png"),
              withChunk(good, "iTXt", std::string("Comment") + '\0' + '\0' + '\0' + '\0' + '\0' + "x", 0x7ffffff0));
    writeFile(file("zTXt.png"), withChunk(good, "zTXt", std::string("Comment") + '\0' + '\0' + "x", 0x7ffffff0));
    writeFile(file("eXIf.png"), withChunk(good, "eXIf", "MM", 0x7ffffff0));
    writeFile(file("long.png"), withChunk(good, "tEXt", std::string("Comment") + '\0' + std::string(5u << 20, 'x')));
    writeFile(file("bomb.png"), withChunk(good, "zTXt", bomb));
    writeFile(file("crc.png"), withBrokenCrc(good, "tEXt", "vexil:parameters"));
    writeFile(file("gamma-crc.png"), withBrokenCrc(withChunk(good, "gAMA", std::string("\0\0\x86\xa0", 4)), "gAMA"));
    writeFile(file("attribute.exr"), withClaimedAttribute(goodExr, "vexil:aa", 0x7ffffff0));
    writeFile(file("long.exr"), exrOf(replaced(texts, "vexil:aa", std::string(5u << 20, '1'))));
    writeFile(file("escape.exr"), exrOf(replaced(texts, "vexil:aa", "\x1b]0;owned\x07\x1b[2J")));
    writeFile(file("nul.exr"), exrOf(replaced(texts, "vexil:aa", std::string("1\0 and more", 11))));
    writeFile(file("echo.exr"), exrOf(replaced(texts, "vexil:scene", std::string(1u << 20, 'p'))));
    for (const char* name : {"fifo.png", "fifo.exr"}) ASSERT_EQ(::mkfifo(file(name).c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", file("device.exr"));
    fs::create_directory(file("folder.png"));

    const std::string out = file("out.png");
    const auto info = [&](const char* name) { return Args{"info", file(name)}; };
    const auto like = [&](const char* name) { return Args{"render", "--like", file(name), "-o", out}; };
    const auto compare = [&](const char* name) { return Args{"compare", file(name), file("good.png")}; };
    const auto stitch = [&](const char* name) {
        return Args{"stitch", file(name), file("tile-001.exr"), "-o", file("s.exr")};
    };
    const struct {
        Args args;
        int status;
        std::string says;
    } cases[] = {
        // Texts claiming more than a file may hold, ahead of what they claim.
        {info("tEXt.png"), 1,
         "tEXt.png: its tEXt chunk claims " + huge + "; the tool reads at most 4194304 bytes of one"},
        {like("tEXt.png"), 1, "its tEXt chunk claims " + huge},
        {compare("tEXt.png"), 5, "its tEXt chunk claims " + huge},
        {info("iTXt.png"), 1, "iTXt.png: its iTXt chunk claims " + huge},
        {compare("zTXt.png"), 5, "zTXt.png: its zTXt chunk claims " + huge},
        {info("eXIf.png"), 1, "eXIf.png: its eXIf chunk claims " + huge},
        {info("long.png"), 1, "long.png: its tEXt chunk claims 5242888 bytes"},
        {info("bomb.png"), 1,
         "bomb.png: zTXt: truncated, or inflates beyond the 4194304 bytes the tool reads of a text"},
        {info("attribute.exr"), 1, "attribute.exr: its attribute \"vexil:aa\" claims " + huge},
        {like("attribute.exr"), 1, "its attribute \"vexil:aa\" claims " + huge},
        {compare("attribute.exr"), 5, "its attribute \"vexil:aa\" claims " + huge},
        {stitch("attribute.exr"), 1, "its attribute \"vexil:aa\" claims " + huge},
        {info("long.exr"), 1, "long.exr: its attribute \"vexil:aa\" claims 5242880 bytes"},
        // Damaged chunks are damaged, not records that lack a part.
        {info("crc.png"), 1, "crc.png: tEXt: CRC error"},
        {like("crc.png"), 1, "crc.png: tEXt: CRC error"},
        {compare("gamma-crc.png"), 5, "gamma-crc.png: gAMA: CRC error"},
        // Texts that would write to the terminal, end a message or fill it.
        {info("escape.exr"), 1, "its vexil:aa is \"\\x1B]0;owned\\x07\\x1B[2J\""},
        {like("nul.exr"), 1, "its vexil:aa is \"1\\x00 and more\""},
        {info("echo.exr"), 1, "its record holds invalid --scene \"" + std::string(200, 'p') + "...\" (1048576 bytes)"},
        // Inputs that are not files: refused at once, never waited on.
        {info("fifo.png"), 1, "fifo.png: it is a FIFO, not a regular file"},
        {like("fifo.exr"), 1, "fifo.exr: it is a FIFO, not a regular file"},
        {compare("fifo.png"), 5, "fifo.png: it is a FIFO, not a regular file"},
        {stitch("fifo.exr"), 1, "fifo.exr: it is a FIFO, not a regular file"},
        {info("device.exr"), 1, "device.exr: it is a character device, not a regular file"},
        {compare("folder.png"), 5, "folder.png: it is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = launch(bounded(c.args), std::chrono::seconds(30));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(vexil::test::hasLines(r.err, 1)) << r.err;
        EXPECT_TRUE(printable(r.err)) << r.err;
        EXPECT_LT(r.err.size(), 600u);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(file("s.exr")));
    }
    // What the tool wrote reads as before.
    EXPECT_EQ(run({"info", file("good.png")}).status, 0);
    EXPECT_EQ(run({"info", file("good.exr")}).status, 0);
}

// Records that no command line could give are refused with the file's name
// by info and render --like alike, each with its digest intact (the record
// as written, not edited after the pixels): status 1, nothing written.
TEST_F(Cli, RecordsAreCheckedAsStrictlyAsCommandLines) {
    const Record base = defaultRecord();
    const auto with = [&](const std::function<void(Record&)>& change) {
        Record r = base;
        change(r);
        return textsOf(r);
    };
    const auto set = [&](const std::string& name, const std::string& value) {
        return with([=](Record& r) {
            for (auto& [key, text] : r.parameters)
                if (key == name) text = value;
        });
    };
    Attributes twice = textsOf(base);
    twice.emplace_back("vexil:aa", "1");  // a PNG may hold two chunks of a key
    Record sweep = base;
    sweep.parameters.clear();
    sweep.sweep = {{"Invert", "false,true"}, {"Wobble", "1,2"}};
    const struct {
        const char* what;
        Attributes texts;
        std::string says;  // after "cannot read FILE's record of how it was made: "
    } cases[] = {
        {"a parameter missing", with([](Record& r) { r.parameters.erase(r.parameters.begin() + 4); }),
         "its vexil:parameters lacks \"Seed\""},
        {"a parameter twice", with([](Record& r) { r.parameters.emplace_back("Seed", "7"); }),
         "its vexil:parameters gives \"Seed\" twice"},
        {"an unknown parameter", with([](Record& r) { r.parameters.emplace_back("Wobble", "1"); }),
         "its vexil:parameters names \"Wobble\", which \"Vexil Texture\" 1.0 does not have"},
        {"Axis not a choice", set("Axis", "\"7\""),
         "its vexil:parameters holds invalid choice \"7\" for \"Axis\"; expected one of \"X\", \"Y\", \"Z\""},
        {"Axis without quotes", set("Axis", "7"),
         "its vexil:parameters holds invalid value \"7\" for \"Axis\"; expected a text in quotes"},
        {"a seed of 2^40", set("Seed", "1099511627776"),
         "its vexil:parameters holds invalid value \"1099511627776\" for \"Seed\"; expected an int"},
        {"Octaves=nan", set("Octaves", "nan"),
         "its vexil:parameters holds invalid value \"nan\" for \"Octaves\"; expected an int"},
        {"Octaves beyond the limit", set("Octaves", "2000"),
         "its vexil:parameters holds invalid value \"2000\" for \"Octaves\"; expected at most 1024"},
        {"a bool of no kind", set("Invert", "maybe"),
         "its vexil:parameters holds invalid value \"maybe\" for \"Invert\"; expected a bool"},
        {"a colour of two channels", set("Line Color", "0,1"),
         "its vexil:parameters holds invalid value \"0,1\" for \"Line Color\"; expected a colour"},
        {"an axis without text", set("Axis", "(none)"), "its vexil:parameters holds (none) for \"Axis\""},
        {"a size of 0x0", with([](Record& r) { r.view.size = "0x0"; }), "its record holds invalid size \"0x0\""},
        {"aa of 17", with([](Record& r) { r.view.aa = 17; }), "its record holds invalid --aa 17"},
        {"a scale of nan", with([](Record& r) { r.view.scale = "nan"; }), "its record holds invalid --scale \"nan\""},
        {"a key twice", twice, "it holds vexil:aa twice"},
        {"a swept parameter unknown", textsOf(sweep), "its vexil:sweep names \"Wobble\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file("r.png"), pngOf(c.texts));
        const std::string why = "cannot read " + file("r.png") + "'s record of how it was made: " + c.says;
        const Result info = run({"info", file("r.png")});
        EXPECT_EQ(info.status, 1) << info.out;
        EXPECT_NE(info.err.find(why), std::string::npos) << info.err;
        EXPECT_TRUE(vexil::test::hasLines(info.err, 1)) << info.err;
        EXPECT_EQ(info.out, "");
        if (std::string(c.what).starts_with("a swept")) continue;  // --like refuses a sheet before its lists
        const Result like = run({"render", "--like", file("r.png"), "-o", file("out.png")});
        EXPECT_EQ(like.status, 1) << like.out;
        EXPECT_NE(like.err.find(why), std::string::npos) << like.err;
        EXPECT_TRUE(vexil::test::hasLines(like.err, 1)) << like.err;
        EXPECT_FALSE(fs::exists(file("out.png")));
    }
    // Exact names: a forgiving one is not the parameter's.
    writeFile(file("r.png"), pngOf(with([](Record& r) { r.parameters[5].first = "line-width"; })));
    const Result forgiving = run({"info", file("r.png")});
    EXPECT_EQ(forgiving.status, 1);
    EXPECT_NE(forgiving.err.find("names \"line-width\", which"), std::string::npos) << forgiving.err;
    // The record as written is taken, by both.
    writeFile(file("r.png"), pngOf(textsOf(base)));
    EXPECT_EQ(run({"info", file("r.png")}).status, 0);
    EXPECT_EQ(run({"render", "--like", file("r.png"), "-o", file("out.png"), "--quiet"}).status, 0);
}

// A record whose size and window are not those of the file's pixels is not
// the file's record: info says so on a line of its own, --like refuses it.
TEST_F(Cli, ARecordThatPutsThePixelsElsewhereIsNoted) {
    const Record base = defaultRecord();
    Record larger = base;
    larger.view.size = "16x12";
    Record windowed = base;
    windowed.view.size = "16x12";
    windowed.window = vexil::host::PixelWindow{8, 6, 8, 6};
    ASSERT_EQ(run({"render", "--size", "16x12", "--region", "8,6,8,6", "-o", file("tile.exr"), "--quiet"}).status, 0);
    const std::string tile = slurp(file("tile.exr"));
    const struct {
        const char* name;
        std::string bytes;
        std::string mismatch;  // empty: none
    } cases[] = {
        {"plain.png", pngOf(textsOf(base)), ""},
        {"larger.png", pngOf(textsOf(larger)), "the record says 16x12, the file holds 8x6 pixels"},
        {"larger.exr", exrOf(textsOf(larger, "float")), "the record says 16x12, the file holds 8x6 pixels"},
        {"window.png", pngOf(textsOf(windowed)), ""},
        {"window.exr", exrOf(textsOf(windowed, "float")),
         "the record says 8,6,8,6 of 16x12, the file holds 8x6 pixels"},
        {"tile.exr", tile, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(c.name), c.bytes);
        const Result info = run({"info", file(c.name)});
        EXPECT_EQ(info.status, 0) << info.err;
        const Result json = run({"info", file(c.name), "--json"});
        EXPECT_EQ(json.status, 0) << json.err;
        const std::string out = file(std::string("again") + fs::path(c.name).extension().string());
        const Result like = run({"render", "--like", file(c.name), "-o", out, "--quiet"});
        if (c.mismatch.empty()) {
            EXPECT_EQ(info.out.find("mismatch"), std::string::npos) << info.out;
            EXPECT_EQ(json.out.find("mismatch"), std::string::npos) << json.out;
            EXPECT_EQ(like.status, 0) << like.err;
        } else {
            EXPECT_NE(info.out.find("\nmismatch    " + c.mismatch + "\n"), std::string::npos) << info.out;
            EXPECT_NE(json.out.find("\"mismatch\": \"" + c.mismatch + "\""), std::string::npos) << json.out;
            EXPECT_EQ(like.status, 1);
            EXPECT_NE(like.err.find(file(c.name) + "'s record is not that of its pixels: " + c.mismatch),
                      std::string::npos)
                << like.err;
            EXPECT_TRUE(vexil::test::hasLines(like.err, 1)) << like.err;
            EXPECT_FALSE(fs::exists(out));
        }
        fs::remove(out);
    }
}

// Every text of a record reaches the terminal escaped, as the record escapes
// it: no byte of a file clears the screen or sets the window's title, whether
// it stands raw in the file or as the record's own escape.
TEST_F(Cli, InfoPrintsARecordsControlBytesEscaped) {
    Record record = defaultRecord();
    record.moduleName = "Vexil \x1b]0;owned\x07\x1b[2J Texture";  // written as escapes, read back as bytes
    record.moduleTemplate =
        "Template \x9b"
        "Texture";                                     // a C1 control as a lone byte, not UTF-8
    record.unknown = {{"vexil:note", "\x1b[0m\x7f"}};  // written as it stands
    Attributes texts = replaced(textsOf(record), "vexil:scene", "plane\x1b[2J");  // raw in the file
    for (const auto& [name, format] :
         {std::pair{"controls.png", ImageFormat::Png}, std::pair{"controls.exr", ImageFormat::Exr}}) {
        SCOPED_TRACE(name);
        writeFile(file(name), encodeImage(grey(), format, {}, {}, texts));
        // The raw scene is no scene: refused, in escapes.
        const Result refused = run({"info", file(name)});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("invalid --scene \"plane\\x1B[2J\""), std::string::npos) << refused.err;
        EXPECT_TRUE(printable(refused.err)) << refused.err;
    }
    texts = replaced(texts, "vexil:scene", "plane");
    for (const auto& [name, format] :
         {std::pair{"controls.png", ImageFormat::Png}, std::pair{"controls.exr", ImageFormat::Exr}}) {
        SCOPED_TRACE(name);
        writeFile(file(name), encodeImage(grey(), format, {}, {}, texts));
        const Result text = run({"info", file(name)});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_TRUE(printable(text.out) && text.out.find('\x7f') == std::string::npos) << text.out;
        EXPECT_NE(text.out.find("\nmodule      Vexil \\x1B]0;owned\\x07\\x1B[2J Texture\n"), std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("\ntemplate    Template \\x9BTexture\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("\n  vexil:note=\\x1B[0m\\x7F\n"), std::string::npos) << text.out;
        // The module the record names is not this one: the parameters go unchecked, and it says so.
        EXPECT_NE(text.out.find("\nunchecked   parameters: the module "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("not the record's \"Vexil \\x1B]0;owned\\x07\\x1B[2J Texture\" 1.0;"),
                  std::string::npos)
            << text.out;
        const Result json = run({"info", file(name), "--json"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_TRUE(printable(json.out)) << json.out;
        EXPECT_NE(json.out.find("\"parametersChecked\": false"), std::string::npos) << json.out;
    }
}

// A text from outside in a message: escaped whole, and cut after 200 bytes
// of escapes at a whole character, saying how long it was.
TEST(MessageText, EscapesAndCutsWhatItRepeats) {
    using vexil::host::messageText;
    using vexil::host::quotedText;
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"plane", "\"plane\""},
        {"", "\"\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"\x1b[2J\a", "\"\\x1B[2J\\x07\""},
        {"back\\slash\nline", "\"back\\\\slash\\nline\""},
        {"weiß \xff", "\"weiß \\xFF\""},
        {std::string(200, 'x'), "\"" + std::string(200, 'x') + "\""},
        {std::string(201, 'x'), "\"" + std::string(200, 'x') + "...\" (201 bytes)"},
        // An escape or a character that would cross the cut is left out whole.
        {std::string(198, 'x') + "\x01", "\"" + std::string(198, 'x') + "...\" (199 bytes)"},
        {std::string(199, 'x') + "ß", "\"" + std::string(199, 'x') + "...\" (201 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(quotedText(c.text), c.quoted);
    EXPECT_EQ(messageText("\x1b[2J"), "\\x1B[2J");
    EXPECT_EQ(messageText(std::string(300, 'y')), std::string(200, 'y') + "... (300 bytes)");
}

}  // namespace
