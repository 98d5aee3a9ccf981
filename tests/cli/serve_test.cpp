// vexil serve over HTTP, without a browser: the real tool on a free loopback
// port, asked as the page asks it, and compared with what vexil render and the
// command line's messages say for the same request.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/Format.h"
#include "tests/cli/ServeProcess.h"
#include "tests/support/Instrumented.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/image/Transfer.h"
#include "tool/serve/PreviewRequest.h"
#include "tool/base/Errors.h"
#include "tool/serve/PreviewSessions.h"

namespace {

namespace fs = std::filesystem;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Reads a file as raw bytes, so that images compare byte for byte. A file that can't be opened
// gives an empty string and no error, so a caller that must tell the two apart has to check the
// run's status first.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes one shell word of any argument. Within single quotes only the quote itself is special, so
// each one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Builds a query string or form body from the fields in their given order, repeated names
// included, since several "set" fields are a normal request. Everything outside the unreserved
// characters is escaped, so an "=" inside a value can't be taken for the separator: {"set",
// "Axis=Y"} becomes set=Axis%3DY.
std::string encoded(const Fields& fields) {
    std::string query;
    for (const auto& [name, value] : fields) {
        query += query.empty() ? "" : "&";
        for (const std::string* text : {&name, &value}) {
            // The bytes are taken as unsigned: a negative char is undefined for std::isalnum, and
            // %02X would print it sign-extended to more than two digits.
            for (const unsigned char c : *text) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                    query += static_cast<char>(c);
                } else {
                    // Room for "%", two hex digits and the terminating zero.
                    char escape[4];
                    std::snprintf(escape, sizeof escape, "%%%02X", c);
                    query += escape;
                }
            }
            // Compares addresses and not contents, so the "=" goes after the name even when name
            // and value hold the same text.
            if (text == &name) query += '=';
        }
    }
    return query;
}

using vexil::test::ServeProcess;

// One server process answers the whole suite, while each test has a temporary directory of its
// own. Whatever the server remembers therefore lasts from one test to the next, so a test that
// uses sessions needs session names that no other test uses. Tests that need another module or
// other options start their own ServeProcess beside this one.
class Serve : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ServeProcess(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vexil-serve-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Asks the shared server. The Result is false when no answer came at all, and dereferencing it
    // then is an error, hence the ASSERT_TRUE before a test looks at the status or body. An HTTP
    // refusal such as 400 is still a true Result.
    static httplib::Result get(const std::string& path, const Fields& fields = {}) {
        return server->client().Get((path + (fields.empty() ? "" : "?" + encoded(fields))).c_str());
    }
    // The server answers its description after whatever came before.
    static void expectServing() {
        const httplib::Result r = get("/api/module");
        ASSERT_TRUE(r) << "the server stopped answering";
        EXPECT_EQ(r->status, 200);
    }

    // How a command ended: its exit status, or -1 when it did not exit normally, and everything it
    // wrote to stderr.
    struct Run {
        int status;
        std::string err;
    };
    // Runs the tool with each argument quoted, so that spaces, "#" and quotes reach it as given.
    // With a cwd the command starts with "cd ... &&", so a directory that can't be entered gives a
    // failing status instead of a run in the wrong place.
    Run vexil(const std::vector<std::string>& args, const std::string& cwd = "") const {
        std::string command = (cwd.empty() ? "" : "cd " + quote(cwd) + " && ") + quote(VEXIL_TOOL_PATH);
        for (const std::string& a : args) command += " " + quote(a);
        return shell(command);
    }
    // Runs a command line through the shell and waits for it. The redirections bind to the last
    // command of the line, which is the tool when a "cd ... &&" stands before it, and the stderr
    // file's path is absolute, so the cd doesn't move it. The file has a fixed name in the test's
    // directory, so two calls in one test must not overlap.
    Run shell(const std::string& command) const {
        const fs::path err = dir / "stderr.txt";
        const int raw = std::system((command + " > /dev/null 2> " + quote(err) + " < /dev/null").c_str());
        // std::system returns a wait status and not an exit code, so it is decoded first. The
        // stderr file is read here, before the next line removes it.
        Run r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(err)};
        fs::remove(err);
        return r;
    }
    // What vexil render writes for these options, as bytes.
    std::string rendered(std::vector<std::string> args, const char* name) const {
        args.insert(args.begin(), "render");
        args.insert(args.end(), {"-o", (dir / name).string(), "--quiet"});
        const Run r = vexil(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(dir / name);
    }

    static ServeProcess* server;
    fs::path dir;
};
// Null outside the suite's run: SetUpTestSuite fills it before the first test and
// TearDownTestSuite clears it after the last.
ServeProcess* Serve::server = nullptr;

TEST_F(Serve, DescribesTheModuleForThePage) {
    const httplib::Result page = get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("/api/module"), std::string::npos) << "the page builds itself from the description";
    for (const char* elsewhere : {"http://", "https://", "<script src", "<link"})
        EXPECT_EQ(page->body.find(elsewhere), std::string::npos) << "the page is whole: " << elsewhere;

    const httplib::Result r = get("/api/module");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const std::string& json = r->body;
    EXPECT_NE(json.find("\"name\": \"Noise\""), std::string::npos);
    EXPECT_NE(json.find("\"name\": \"Vexil Options\""), std::string::npos);
    std::size_t parameters = 0;
    // Counts the parameters by their opening text. The ++at steps past the start of each hit;
    // without it the search would find the same one for ever.
    for (std::size_t at = 0; (at = json.find("{\"index\": ", at)) != std::string::npos; ++at) ++parameters;
    EXPECT_EQ(parameters, 13u);
    // Values as --set takes them, and the host's hints beside the module's own names.
    EXPECT_NE(json.find("\"name\": \"Line Width\", \"type\": \"float\", \"value\": \"0.1\", \"choices\": [], \"min\": 0, "
                        "\"max\": 1"),
              std::string::npos)
        << json;
    // A color carries two forms of its value: the comma form that --set takes, and the hex code
    // that a colour picker needs.
    EXPECT_NE(json.find("\"name\": \"Line Color\", \"type\": \"color\", \"value\": \"0,0,0\", \"hex\": \"#000000\""),
              std::string::npos);
    EXPECT_NE(json.find("\"name\": \"Axis\", \"type\": \"string\", \"value\": \"X\", \"choices\": [\"X\", \"Y\", \"Z\"]"),
              std::string::npos);
    EXPECT_NE(json.find("\"name\": \"Octaves\", \"type\": \"int\", \"value\": \"8\", \"choices\": [], \"min\": 1, \"max\": 16"),
              std::string::npos);
}

// Busy settings and views: each image the server sends is the file that its
// own command line renders, byte for byte, as PNG and as OpenEXR.
TEST_F(Serve, ImagesAreTheBytesOfTheirCommandLine) {
    // The names are spelled in several ways on purpose ("random_scale", "line-width",
    // "turbulence"), as are the booleans and colours, so the command that comes back must hold up
    // whichever spelling the request used. The last row is kept apart for the refusal after the
    // loop.
    const std::vector<Fields> requests = {
        {{"size", "64x48"}},
        {{"set", "Line Width=0.9"}, {"set", "random_scale=yes"}, {"set", "Random Color=on"},
         {"set", "turbulence=0.3"}, {"set", "random fill=#3366cc"}, {"size", "96"}, {"bounds", "-.5,-1,3,2"},
         {"slice", "-0.25"}},
        {{"set", "line-width=0.2"}, {"set", "Line Color=0.6,0.1,0.1"}, {"scene", "sphere"}, {"scale", "3"},
         {"aa", "3"}, {"size", "80"}},
        {{"set", "Axis=Y"}, {"set", "Invert=true"}, {"size", "40"}, {"bounds", "-inf,0,1,1"}},  // refused below
    };
    // Stops one short of the end, since the last row has no image to compare.
    for (std::size_t k = 0; k + 1 < requests.size(); ++k) {
        for (const char* format : {"png", "exr"}) {
            SCOPED_TRACE(encoded(requests[k]) + " as " + format);
            const httplib::Result r = get(std::string("/api/render.") + format, requests[k]);
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << r->body;
            const std::string command = r->get_header_value("X-Vexil-Command");
            // rfind from position 0 is a test for a prefix. The run below relies on it: substr(5)
            // drops the five letters of "vexil" and keeps " render ...", so the quoted path of the
            // real tool can stand in their place.
            ASSERT_EQ(command.rfind("vexil render ", 0), 0u) << command;
            // The command as a user pastes it, with the tool's real path.
            const Run run = shell("cd " + quote(dir.string()) + " && " + quote(VEXIL_TOOL_PATH) + command.substr(5) +
                                  " --quiet");
            ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
            // The command names its own output, render.png or render.exr, relative to the
            // directory it was run in. The comparison is wrapped in EXPECT_TRUE so that a failure
            // prints the command and not two binary images.
            EXPECT_TRUE(slurp(dir / (std::string("render.") + format)) == r->body) << command;
        }
    }
    const httplib::Result refused = get("/api/render.png", requests.back());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
}

// Each mistake gets 400 and the very line that vexil render prints for it; the
// server answers on after every one.
TEST_F(Serve, BadRequestsGetTheCommandLinesMessage) {
    // One mistake in both its forms: as request fields and as command line options.
    struct Row {
        Fields fields;
        std::vector<std::string> cli;  // vexil render's options for the same mistake
    };
    const std::vector<Row> rows = {
        {{{"set", "foo=1"}}, {"--set", "foo=1"}},
        {{{"set", "Line Width=abc"}}, {"--set", "Line Width=abc"}},
        {{{"set", "line-width="}}, {"--set", "line-width="}},
        {{{"set", "Invert=maybe"}}, {"--set", "Invert=maybe"}},
        {{{"set", "Octaves=8.5"}}, {"--set", "Octaves=8.5"}},
        {{{"set", "Line Color=1,2"}}, {"--set", "Line Color=1,2"}},
        {{{"set", "Axis=../../etc/passwd"}}, {"--set", "Axis=../../etc/passwd"}},
        {{{"set", "../x=1"}}, {"--set", "../x=1"}},
        {{{"set", "nothing"}}, {"--set", "nothing"}},
        {{{"size", "99999"}}, {"--size", "99999"}},
        {{{"size", "0x5"}}, {"--size", "0x5"}},
        {{{"size", "/etc/passwd"}}, {"--size", "/etc/passwd"}},
        {{{"bounds", "1,2,3"}}, {"--bounds", "1,2,3"}},
        {{{"bounds", "0,0,0,1"}}, {"--bounds", "0,0,0,1"}},
        {{{"slice", "inf"}}, {"--slice", "inf"}},
        {{{"scene", "cube"}}, {"--scene", "cube"}},
        {{{"scene", "sphere"}, {"scale", "0"}}, {"--scene", "sphere", "--scale", "0"}},
        {{{"aa", "99"}}, {"--aa", "99"}},
        {{{"aa", "x"}}, {"--aa", "x"}},
        // The view is read before the settings, on the command line as here.
        {{{"set", "foo=1"}, {"size", "0"}}, {"--set", "foo=1", "--size", "0"}},
    };
    // For each row the tool itself supplies the expected text, so no message is written down here
    // and a reworded one needs no change. The same refusal must come from both image formats and
    // from /api/command, which only names a command.
    for (const Row& row : rows) {
        SCOPED_TRACE(encoded(row.fields));
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), row.cli.begin(), row.cli.end());
        args.insert(args.end(), {"-o", (dir / "never.png").string(), "--quiet"});
        const Run cli = vexil(args);
        // Status 2 is what the tool gives for a usage error. Any other status would mean that the
        // row failed for another reason and its message proves nothing.
        ASSERT_EQ(cli.status, 2);
        ASSERT_FALSE(cli.err.empty());
        // Only the first line of stderr is compared, without its newline, because the server's
        // body is that one line.
        const std::string line = cli.err.substr(0, cli.err.find('\n'));
        for (const char* path : {"/api/render.png", "/api/render.exr", "/api/command"}) {
            const httplib::Result r = get(path, row.fields);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 400) << path;
            EXPECT_EQ(r->body, line) << path;
        }
        expectServing();
    }
    // None of the refused command lines may have left an output file behind.
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

// What only a request can get wrong: fields that would name a file, paths
// where none is expected, fields the server does not know, and a preview
// larger than it renders.
TEST_F(Serve, RequestsNameNoFile) {
    struct Row {
        Fields fields;
        std::string message;
    };
    // The last two rows each break a different limit. 8192x8192 has 67108864 pixels, four times
    // the pixel limit, while its samples at aa 1 just equal the sample limit. 4096x4096 is exactly
    // at the pixel limit, but 9 samples a pixel make 150994944, beyond the 67108864 allowed.
    const std::vector<Row> rows = {
        {{{"module", "/etc/passwd"}},
         "vexil: request field \"module\" names a file; the server uses the module it was started with and writes no file"},
        {{{"o", "render.png"}},
         "vexil: request field \"o\" names a file; the server uses the module it was started with and writes no file"},
        {{{"session", "../tab"}},
         "vexil: \"../tab\" in request field \"session\" looks like a path; the server reads and writes no file that a "
         "request names"},
        {{{"session", "a b"}}, "vexil: invalid session \"a b\"; expected 1 to 64 letters, digits, - or _"},
        {{{"gen", "-1"}}, "vexil: invalid gen \"-1\"; expected a whole number from 0 to 2^64 - 1"},
        {{{"size", "64"}, {"size", "32"}}, "vexil: request field \"size\" is given twice; expected it once"},
        {{{"colour", "red"}},
         "vexil: unknown request field \"colour\"; expected set, scene, size, bounds, slice, scale, aa, session, gen, "
         "px or py"},
        {{{"set", "Line Width=0.1\r\nX-Injected: 1"}}, "vexil: request field \"set\" holds a control character"},
        {{{"size", "8192"}},
         "vexil: a preview of 8192x8192 at --aa 1 is beyond the server's limit of 16777216 pixels and 67108864 "
         "samples; vexil render makes it"},
        {{{"size", "4096"}, {"aa", "3"}},
         "vexil: a preview of 4096x4096 at --aa 3 is beyond the server's limit of 16777216 pixels and 67108864 "
         "samples; vexil render makes it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(encoded(row.fields));
        const httplib::Result r = get("/api/render.png", row.fields);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(r->body, row.message);
        expectServing();
    }
    // Sent without encoded(), which would turn the stray "%" into "%25" and make the request well
    // formed.
    const httplib::Result malformed = server->client().Get("/api/render.png?set=Line%2XWidth");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 400);
    EXPECT_EQ(malformed->body, "vexil: the request holds a malformed escape in \"Line%2XWidth\"; expected %XX");
    const httplib::Result unknown = get("/../etc/passwd");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    expectServing();
}

// Sends 102400 bytes as a plain body, as a form and as a query. The body is refused with 413 and
// the query with 414, and the server must go on answering after each refusal, also when it didn't
// read all that was sent.
TEST_F(Serve, BodiesAndQueriesAreSizeLimited) {
    httplib::Client c = server->client();
    const std::string big(100 * 1024, 'a');
    const httplib::Result body = c.Post("/api/command", big, "text/plain");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->status, 413);
    expectServing();
    const httplib::Result form = c.Post("/api/command", "set=" + big, "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 413);
    expectServing();
    const httplib::Result query = c.Get(("/api/command?set=" + big).c_str());
    ASSERT_TRUE(query);
    EXPECT_EQ(query->status, 414);
    expectServing();
    // The body limit at its edge, for a form and any other body alike: 8192
    // bytes are read, one more is refused with the limit the message names.
    for (const char* type : {"application/x-www-form-urlencoded", "text/plain"}) {
        for (const std::size_t size : {std::size_t{8192}, std::size_t{8193}}) {
            SCOPED_TRACE(std::string(type) + ", " + std::to_string(size) + " bytes");
            // "size=8" is six bytes, so padding with size - 6 ampersands gives a body of exactly
            // the wanted length. Empty fields between ampersands are skipped, so the padded form
            // still means size 8 and only the length decides.
            const std::string edge = "size=8" + std::string(size - 6, '&');
            const httplib::Result r = c.Post("/api/command", edge, type);
            ASSERT_TRUE(r);
            if (size <= 8192) {
                EXPECT_EQ(r->status, 200);
                // Only the form type, the one that starts with "a", is read as fields. A
                // text/plain body of the same bytes is accepted but ignored, so its command has no
                // --size.
                EXPECT_EQ(r->body, std::string("vexil render") + (type[0] == 'a' ? " --size 8" : "") + " -o render.png\n");
            } else {
                EXPECT_EQ(r->status, 413);
                EXPECT_EQ(r->body, "vexil: the request body is larger than 8192 bytes");
            }
        }
    }
    expectServing();
    // A form body within the limit is read like a query.
    const httplib::Result small = c.Post("/api/command", "set=Line+Width%3D0.3&size=64", "application/x-www-form-urlencoded");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200);
    // "+" decodes to a space and %3D to "=", which gives the setting "Line Width=0.3". The space
    // makes the command line quote that word, while 64 stands bare.
    EXPECT_EQ(small->body, "vexil render --set 'Line Width=0.3' --size 64 -o render.png\n");
}

// A newer request of a session stops the older one's render, which is
// answered 204 with X-Vexil-Superseded (a success, which a browser does not
// log as an error) and not sent; a request that arrives after a newer one is
// refused at once; other sessions are left alone.
TEST_F(Serve, TheLatestRequestOfASessionWins) {
    // The whole budget (2^25 sample-octaves, 2^17 a row), and long: about nine
    // seconds of one core at the dearest octaves.
    const Fields slow = {{"set", "turbulence=2"}, {"set", "octaves=1024"}, {"size", "128x256"}};
    // Takes the fields by value, so adding the session and generation leaves slow unchanged for
    // the render outside any session further down.
    const auto inSession = [](Fields fields, const char* session, const char* gen) {
        fields.insert(fields.end(), {{"session", session}, {"gen", gen}});
        return fields;
    };
    // Taken before the first request leaves, so the measured time includes the sleep below and the
    // newer render; the bound at the end has to allow for both.
    const auto started = std::chrono::steady_clock::now();
    // std::launch::async forces a thread of its own. With the default policy the call could be put
    // off until get(), and the two requests would never overlap.
    auto older = std::async(std::launch::async, [&] { return get("/api/render.png", inSession(slow, "tab1", "1")); });
    auto otherTab = std::async(std::launch::async, [&] {
        return get("/api/render.png", inSession({{"size", "32"}}, "tab2", "1"));
    });
    // Gives the older request time to arrive and begin its render. Were the newer one first, the
    // older would still get 204, but as a late arrival, and the test would not show that a running
    // render is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const httplib::Result newer = get("/api/render.png", inSession({{"size", "32"}}, "tab1", "2"));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->status, 200);
    const httplib::Result old = older.get();
    // Read only after both the newer answer and the older one are in, so it shows how soon the
    // older request was let go.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 204);
    EXPECT_EQ(old->get_header_value("X-Vexil-Superseded"), "superseded by a newer request of this session");
    EXPECT_EQ(old->body, "");
    const httplib::Result other = otherTab.get();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200) << "a newer request of another tab supersedes nothing";

    // The whole slow render, outside any session, for the time it takes
    // (minutes in an instrumented build, which leaves it out).
    if (!vexil::test::kInstrumented) {
        // Times the same render without interruption on the same machine, so the bound scales with
        // the machine's speed and not with a fixed number of seconds.
        const auto whole = std::chrono::steady_clock::now();
        const httplib::Result full = get("/api/render.png", slow);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->status, 200);
        const double fullSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - whole).count();
        // The 0.3 covers the sleep; the rest must take less than half of the whole render. If the
        // whole takes 9 s, the superseded pair must be done within 4.8 s.
        EXPECT_LT(seconds, 0.3 + 0.5 * fullSeconds)
            << "the superseded render stopped early (whole render " << fullSeconds << " s)";
    }

    // Generation 1 comes after generation 2 was seen, so it is refused although nothing else is
    // running in the session. Generation 2 once more is not older than the latest, and is
    // rendered.
    const httplib::Result stale = get("/api/render.png", inSession({{"size", "32"}}, "tab1", "1"));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 204);
    EXPECT_TRUE(stale->has_header("X-Vexil-Superseded"));
    const httplib::Result same = get("/api/render.png", inSession({{"size", "16"}}, "tab1", "2"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 200) << "a quick image and the full one share their generation";
    expectServing();
}

// Fetches each image once on its own as the reference, then has four clients ask for them at the
// same time. An answer that went to the wrong client, or settings shared between renders, would
// show as bytes that differ from the reference.
TEST_F(Serve, ConcurrentClientsGetTheirOwnImages) {
    const std::vector<Fields> requests = {
        {{"set", "Line Width=0.3"}, {"size", "128"}},
        {{"set", "Random Color=true"}, {"set", "turbulence=0.5"}, {"size", "128"}},
        {{"scene", "sphere"}, {"size", "128"}},
    };
    std::vector<std::string> expected;
    for (const Fields& f : requests) {
        const httplib::Result r = get("/api/render.png", f);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        expected.push_back(r->body);
    }
    // If the images were alike, a mix-up between clients could not be seen.
    EXPECT_NE(expected[0], expected[1]);
    std::vector<std::future<int>> clients;
    // The loop variable is captured by value because it changes while the threads run. The rest is
    // captured by reference and outlives them, since the futures are waited for before the test
    // ends.
    for (int client = 0; client < 4; ++client)
        clients.push_back(std::async(std::launch::async, [&, client] {
            // Each thread only counts its matches and returns the number; the expectation is made
            // on the test's own thread.
            int same = 0;
            httplib::Client c = server->client();
            for (int k = 0; k < 6; ++k) {
                // Neighbouring clients ask for different images at the same step: client 0 goes 0,
                // 1, 2, 0, 1, 2 and client 1 goes 1, 2, 0, 1, 2, 0.
                const std::size_t which = static_cast<std::size_t>(client + k) % requests.size();
                const std::string tab = "client" + std::to_string(client);
                Fields f = requests[which];
                // Every client has its own session and counts its generations upwards from 1 to 6,
                // so no request supersedes another and all six must come back as images.
                f.insert(f.end(), {{"session", tab}, {"gen", std::to_string(k + 1)}});
                const httplib::Result r = c.Get(("/api/render.png?" + encoded(f)).c_str());
                // r is tested first, so a missing answer counts as no match instead of being
                // dereferenced.
                same += r && r->status == 200 && r->body == expected[which];
            }
            return same;
        }));
    for (auto& client : clients) EXPECT_EQ(client.get(), 6);
    expectServing();
}

// A probe names the colour that the image's pixel shows.
TEST_F(Serve, ProbesAreThePixelsColours) {
    const Fields view = {{"set", "Random Color=on"}, {"set", "turbulence=0.4"}, {"size", "16x12"}, {"bounds", "0,0,4,3"}};
    // OpenEXR is used because it keeps floats, which can be compared with the probe's numbers; a
    // PNG would have rounded them to codes.
    const httplib::Result exr = get("/api/render.exr", view);
    ASSERT_TRUE(exr);
    ASSERT_EQ(exr->status, 200);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before readImage opens it.
    std::ofstream(dir / "view.exr", std::ios::binary) << exr->body;
    const vexil::host::Image image = vexil::host::readImage((dir / "view.exr").string());
    // Two opposite corners of the 16x12 image and two pixels inside it. Adding ".5" asks for the
    // pixel's centre, so 15 becomes "15.5", still below the width of 16.
    for (const auto& [i, j] : {std::pair{0, 0}, {15, 11}, {7, 5}, {3, 9}}) {
        Fields f = view;
        f.insert(f.end(), {{"px", std::to_string(i) + ".5"}, {"py", std::to_string(j) + ".5"}});
        const httplib::Result r = get("/api/probe", f);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const float* p = image.at(i, j);
        char colour[160];
        // The expected text is built with formatFloat, so the probe must print the pixel's very
        // float and not merely a nearby one.
        std::snprintf(colour, sizeof colour, "\"color\": [\"%s\", \"%s\", \"%s\"]", vexil::host::formatFloat(p[0]).c_str(),
                      vexil::host::formatFloat(p[1]).c_str(), vexil::host::formatFloat(p[2]).c_str());
        EXPECT_NE(r->body.find(colour), std::string::npos) << r->body << " at " << i << "," << j;
    }
    // The corner of the sphere scene shows no surface, and the probe says so with nulls instead of
    // an error. A point outside the image, such as px 64 of a width of 64, is refused.
    const httplib::Result corner = get("/api/probe", {{"scene", "sphere"}, {"size", "64"}, {"px", "0.5"}, {"py", "0.5"}});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->body, "{\"pixel\": [0.5, 0.5], \"position\": null, \"color\": null}\n");
    const httplib::Result outside = get("/api/probe", {{"size", "64"}, {"px", "64"}, {"py", "0"}});
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 400);
    EXPECT_EQ(outside->body, "vexil: invalid px \"64\"; expected a pixel position from 0 to 64, less than 64 itself");
}

// The command lines name a module given to the server as the user gave it,
// relative or absolute, and the module beside the tool not at all.
TEST_F(Serve, TheCommandNamesAModuleGivenByPath) {
    const fs::path tools = fs::path(VEXIL_TOOL_PATH).parent_path();
    // The first path keeps its "." component and the second is relative to the server's working
    // directory. Both must come back letter for letter, so the server may neither normalise a path
    // nor make it absolute.
    for (const auto& [module, cwd] : {std::pair{(tools / "." / "vexil_texture.so").string(), std::string()},
                                      std::pair{std::string("./vexil_texture.so"), tools.string()}}) {
        SCOPED_TRACE(module);
        ServeProcess other({"--module", module}, cwd);
        httplib::Client c = other.client();
        const httplib::Result r = c.Get("/api/command?size=8");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "vexil render --module " + module + " --size 8 -o render.png\n");
        // The server is stopped here explicitly so that its exit status can be checked.
        EXPECT_EQ(other.stop(), 0) << "SIGTERM stops the server cleanly";
    }
}

// No answer of the server started without --module holds a path of this
// machine: not the module's, not the tool's, whatever is asked.
TEST_F(Serve, AnswersHoldNoPathOfThisMachine) {
    const std::string tools = fs::path(VEXIL_TOOL_PATH).parent_path().string();
    const Fields view = {{"set", "Line Width=0.3"}, {"size", "16"}};
    Fields probe = view;
    probe.insert(probe.end(), {{"px", "3.5"}, {"py", "4.5"}});
    // Includes refusals, a GET of /api/like and an unknown path, because an error message is as
    // likely a place for a path as a good answer. The statuses aren't checked: only what the
    // answers hold matters here.
    const std::vector<std::pair<std::string, Fields>> asked = {
        {"/", {}}, {"/api/module", {}}, {"/api/command", view}, {"/api/render.png", view}, {"/api/probe", probe},
        {"/api/render.png", {{"set", "nothing=1"}}}, {"/api/like", {}}, {"/favicon.ico", {}}, {"/nowhere", {}},
    };
    for (const auto& [path, fields] : asked) {
        SCOPED_TRACE(path + "?" + encoded(fields));
        const httplib::Result r = get(path, fields);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body.find(tools), std::string::npos) << r->body.substr(0, 400);
        // Headers are searched as well as bodies, since the image answers carry a whole command
        // line in X-Vexil-Command.
        for (const auto& [name, value] : r->headers) EXPECT_EQ(value.find(tools), std::string::npos) << name;
    }
}

// The tab's icon is the texture, small: no request of the page goes unanswered.
TEST_F(Serve, TheIconIsATinyImageOfTheTexture) {
    const httplib::Result r = get("/favicon.ico");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    // A PNG starts with an eight-byte signature whose second to fourth bytes are "PNG". The size
    // is checked first because substr throws when it starts beyond the end of an empty body.
    ASSERT_GT(r->body.size(), 8u);
    EXPECT_EQ(r->body.substr(1, 3), "PNG");
    EXPECT_LT(r->body.size(), 4096u);
}

// The colour pickers and the probe's swatch show the codes a PNG stores.
TEST_F(Serve, HexColoursAreThePngsCodes) {
    // Line width 0 leaves only the fill colour to be seen, so any pixel will do. The point 1.5,1.5
    // is the centre of pixel (1, 1), which is read from the PNG below.
    const httplib::Result r = get("/api/probe", {{"set", "line width=0"}, {"set", "fill color=#1d3f8a"}, {"size", "4"},
                                                 {"px", "1.5"}, {"py", "1.5"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_NE(r->body.find("\"hex\": \"#1d3f8a\""), std::string::npos) << r->body;
    const httplib::Result png = get("/api/render.png", {{"set", "line width=0"}, {"set", "fill color=#1d3f8a"}, {"size", "4"}});
    ASSERT_TRUE(png);
    std::ofstream(dir / "fill.png", std::ios::binary) << png->body;
    const vexil::host::Image image = vexil::host::readImage((dir / "fill.png").string());
    const unsigned codes[3] = {0x1d, 0x3f, 0x8a};
    // readImage gives floats, so each channel is turned back into its 8-bit code. The picker's
    // code, the probe's hex and the PNG must agree on 1d, 3f and 8a.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(vexil::host::srgbCode8(image.at(1, 1)[k]), codes[k]) << k;
    const httplib::Result described = get("/api/module");
    ASSERT_TRUE(described);
    EXPECT_NE(described->body.find("\"name\": \"Fill Color\", \"type\": \"color\", \"value\": \"1,1,1\", \"hex\": \"#ffffff\""),
              std::string::npos);
}

// What a preview costs, in sample-octaves: within the budget it renders;
// beyond it, in the image or in a row, 422 names the limits; many octaves
// warn on the page instead of on the server's terminal.
TEST_F(Serve, APreviewHasABudget) {
    struct Row {
        Fields fields;
        int status;
        std::string message;  // for a refusal
    };
    // The cost is pixels x aa^2 x octaves. At 1024x1024, aa 2 and 9 octaves that is 1048576 x 4 x
    // 9 = 37748736, over the image budget. At 4096x8 and aa 4 a row costs 4096 x 16 = 65536 per
    // octave, so 2 octaves reach the row limit of 131072 exactly and 3 exceed it. The nan row
    // shows that a turbulence which isn't a number still pays for its octaves: its image cost is
    // exactly at the budget, but a row costs 262144.
    const std::vector<Row> rows = {
        {{{"size", "2048"}}, 200, ""},
        {{{"size", "1024"}, {"aa", "2"}, {"set", "turbulence=0.5"}}, 200, ""},  // 8 octaves: 2^25 exactly
        {{{"size", "1024"}, {"aa", "2"}, {"set", "turbulence=0.5"}, {"set", "octaves=9"}},
         422,
         "vexil: a preview of 1024x1024 at --aa 2 with 9 octaves costs 37748736 sample-octaves, 36864 a row; the "
         "server's budget is 33554432 an image and 131072 a row (pixels x aa^2 x octaves); vexil render makes it"},
        {{{"size", "1024"}, {"aa", "4"}, {"set", "octaves=100"}}, 200, ""},  // no turbulence, no octaves
        {{{"size", "4096x8"}, {"aa", "4"}, {"set", "turbulence=1"}, {"set", "octaves=2"}}, 200, ""},  // a row's limit
        {{{"size", "4096x8"}, {"aa", "4"}, {"set", "turbulence=1"}, {"set", "octaves=3"}},
         422,
         "vexil: a preview of 4096x8 at --aa 4 with 3 octaves costs 1572864 sample-octaves, 196608 a row; the "
         "server's budget is 33554432 an image and 131072 a row (pixels x aa^2 x octaves); vexil render makes it"},
        {{{"size", "256x128"}, {"set", "turbulence=nan"}, {"set", "octaves=1024"}},
         422,
         "vexil: a preview of 256x128 at --aa 1 with 1024 octaves costs 33554432 sample-octaves, 262144 a row; the "
         "server's budget is 33554432 an image and 131072 a row (pixels x aa^2 x octaves); vexil render makes it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(encoded(row.fields));
        // /api/command renders nothing, so it answers even for the rows whose image is refused;
        // the user can then run that command with the tool itself.
        const httplib::Result r = get("/api/command", row.fields);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << "a command line costs nothing";
        // A render at the full budget takes minutes in an instrumented build;
        // there the refusals alone are asked for.
        if (row.status == 200 && vexil::test::kInstrumented) continue;
        const httplib::Result image = get("/api/render.png", row.fields);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, row.status) << image->body.substr(0, 300);
        // Only a refusal has a text to compare; a success holds the image.
        if (row.status != 200) {
            EXPECT_EQ(image->body, row.message);
        }
    }
    // The warning depends on the octaves setting alone: no turbulence is given here. The header is
    // a JSON array of strings, and it is left out altogether when there is nothing to warn about.
    const httplib::Result warned = get("/api/render.png", {{"size", "8"}, {"set", "octaves=100"}});
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->status, 200);
    EXPECT_EQ(warned->get_header_value("X-Vexil-Warnings"),
              "[\"Octaves 100 is above 64: octaves past that sample finer than a float position resolves, costing time "
              "for no detail\"]");
    const httplib::Result quiet = get("/api/render.png", {{"size", "8"}});
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->has_header("X-Vexil-Warnings"));
}

// A file the tool wrote, opened in the page: the server reads the texts the
// page found in it with the checks of vexil render --like, and answers its
// settings and view, which render the file again; a file --like refuses gets
// --like's message.
TEST_F(Serve, AFilesRecordGivesTheSettingsThatRenderItAgain) {
    // Runs the tool inside the test's directory, so that the output names can be relative. The
    // ASSERT returns from this lambda only and not from the test, which is also why the lambda
    // returns nothing.
    const auto make = [&](std::vector<std::string> args) {
        args.push_back("--quiet");
        const Run r = vexil(args, dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
    };
    make({"render", "--set", "Line Width=0.3", "--set", "fill color=#1d3f8a", "--size", "48x32", "--bounds", "0,0,3,2",
          "-o", "plain.png"});
    make({"render", "--scene", "sphere", "--aa", "2", "--size", "40", "--set", "Axis=Z", "-o", "ball.exr"});
    // Renders only tile 1 of a 2x2 grid over 64x64: the 32x32 tile at 32,0. The {i} in the name
    // becomes 001.
    make({"render", "--size", "64", "--grid", "2x2", "--tile", "1", "-o", "tile-{i}.exr"});
    make({"sweep", "--set", "line width=0.1,0.2", "--size", "16", "-o", "sheet.png"});
    // Collects the texts whose keys start with "vexil:", the ones a file's record is made of;
    // other texts in the header are passed over.
    const auto textsOf = [&](const std::string& name) {
        vexil::host::Attributes texts;
        for (const auto& [key, text] : vexil::host::readImageHeader((dir / name).string(), vexil::host::PngTexts::All).texts)
            if (key.rfind("vexil:", 0) == 0) texts.emplace_back(key, text);
        return texts;
    };
    // A record edited after its pixels were made, and a file with none.
    vexil::host::Attributes edited = textsOf("plain.png");
    // Changes one setting in the text and leaves the pixels as they were. The 14 is the length of
    // "Line Width=0.3". That text must be present, since replace throws when find returns npos.
    for (auto& [key, text] : edited)
        if (key == "vexil:parameters") text.replace(text.find("Line Width=0.3"), 14, "Line Width=0.4");
    std::ofstream(dir / "edited.png", std::ios::binary)
        << vexil::host::encodeImage(vexil::host::readImage((dir / "plain.png").string()), vexil::host::ImageFormat::Png, {},
                                    {}, edited);
    std::ofstream(dir / "icon.png", std::ios::binary) << get("/favicon.ico")->body;

    // Does the page's part: sends the file's name and its texts as a form, never the pixels. It
    // returns a value, so it can't use ASSERT; when no answer came it returns a blank Response,
    // whose status then fails the caller's check.
    const auto opened = [&](const std::string& name) {
        Fields fields = {{"name", name}};
        for (const auto& text : textsOf(name)) fields.push_back(text);
        const httplib::Result r = server->client().Post("/api/like", encoded(fields), "application/x-www-form-urlencoded");
        EXPECT_TRUE(r);
        return r ? *r : httplib::Response();
    };
    for (const char* name : {"plain.png", "ball.exr", "tile-001.exr"}) {
        SCOPED_TRACE(name);
        const httplib::Response r = opened(name);
        ASSERT_EQ(r.status, 200) << r.body;
        Fields request;
        static const std::regex setting("\\{\"name\": \"([^\"]*)\", \"value\": \"([^\"]*)\"\\}");
        // Turns every name and value pair of the answer into a "set" field, so the answer itself
        // becomes the next request.
        for (std::sregex_iterator m(r.body.begin(), r.body.end(), setting), end; m != end; ++m)
            request.emplace_back("set", (*m)[1].str() + "=" + (*m)[2].str());
        // The answer lists all 13 parameters and not just those given on the command line, so the
        // render doesn't depend on the module's defaults.
        EXPECT_EQ(request.size(), 13u) << r.body;
        for (const char* view : {"scene", "size", "bounds", "slice", "scale", "aa"}) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(r.body, m, std::regex(std::string("\"") + view + "\": \"([^\"]*)\""))) << view;
            // Each view field must be in the answer, but an empty one means that the file had
            // none, and it is left out of the request.
            if (!m[1].str().empty()) request.emplace_back(view, m[1].str());
        }
        const std::string file(name);
        const bool tile = file == "tile-001.exr";
        EXPECT_EQ(r.body.find("is a tile of a 64x64 render (32x32 at 32,0); the page shows the whole image") != std::string::npos,
                  tile)
            << r.body;
        // A tile's settings describe the whole 64x64 image, so rendering them would not give the
        // tile's bytes.
        if (tile) continue;
        const httplib::Result again = get(file.substr(file.size() - 4) == ".png" ? "/api/render.png" : "/api/render.exr", request);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->status, 200) << again->body;
        // Equality covers the whole file, record included, so the request that the answer led to
        // must also be written down just as the first command was.
        EXPECT_TRUE(again->body == slurp(dir / name)) << "the file's record renders its bytes again";
    }
    for (const char* name : {"sheet.png", "edited.png", "icon.png"}) {
        SCOPED_TRACE(name);
        // Run in the directory with the bare file name, because the message repeats the name and
        // the page sends only that.
        const Run like = vexil({"render", "--like", name, "-o", "never.png"}, dir.string());
        ASSERT_EQ(like.status, 1);
        const httplib::Response r = opened(name);
        EXPECT_EQ(r.status, 422);
        // The tool ends its line with a newline and the server's body doesn't, hence the one added
        // here.
        EXPECT_EQ(r.body + "\n", like.err);
    }
    EXPECT_FALSE(fs::exists(dir / "never.png"));

    // A sound record from one module, opened in a server that runs another. Only the start of the
    // message is compared, since it goes on with the other module's own name.
    ServeProcess other({"--module", VEXIL_MISREADING_MODULE_PATH});
    Fields fields = {{"name", "plain.png"}};
    for (const auto& text : textsOf("plain.png")) fields.push_back(text);
    const httplib::Result foreign = other.client().Post("/api/like", encoded(fields), "application/x-www-form-urlencoded");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 422);
    EXPECT_EQ(foreign->body.rfind("vexil: plain.png was made by the module \"Vexil Texture\" 1.0; this server's module is \"", 0),
              0u)
        << foreign->body;
}

// Bytes of a request that are not UTF-8 come back escaped in a message, as
// the records escape them: the answer is the UTF-8 it says it is.
TEST_F(Serve, MessagesAreUtf8WhateverTheRequestHeld) {
    // The value is FF, then C3 A9, then E0 80. C3 A9 is a valid two-byte character and passes
    // unchanged; FF never occurs in UTF-8 and E0 80 is no complete character, so those three bytes
    // come back as the visible text \xFF, \xE0 and \x80.
    const httplib::Result r = server->client().Get("/api/render.png?set=Line%20Width%3D%FF%C3%A9%E0%80");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r->body, "vexil: invalid value \"\\xFF\xC3\xA9\\xE0\\x80\" for \"Line Width\"; expected a float (such as 0.25, "
                       "-1e3, nan or inf)");
}

// Any module of the template: its parameters, the host's fallback range for a
// float it knows nothing about, and the command line's message when the
// module misbehaves.
TEST_F(Serve, AnotherModuleGetsItsOwnControls) {
    ServeProcess other({"--module", VEXIL_MISREADING_MODULE_PATH});
    httplib::Client c = other.client();
    const httplib::Result description = c.Get("/api/module");
    ASSERT_TRUE(description);
    // This module has no name, so the description says null. Gain has the default 2 and gets the
    // range 0 to 4 with a step of 0.04, a hundredth of that range.
    EXPECT_NE(description->body.find("{\"name\": null, \"parameters\": [\n   {\"index\": 0, \"name\": \"Gain\", "
                                     "\"type\": \"float\", \"value\": \"2\", \"choices\": [], \"min\": 0, "
                                     "\"max\": 4, \"step\": 0.04, \"help\": \"\"}"),
              std::string::npos)
        << description->body;
    const httplib::Result r = c.Get("/api/render.png?set=Gain%3D0.5&size=8");
    ASSERT_TRUE(r);
    // A module that fails is not the request's mistake, so the status is 500 and not 400. The
    // server must survive it, which the last line checks.
    EXPECT_EQ(r->status, 500);
    const Run cli = vexil({"render", "--module", VEXIL_MISREADING_MODULE_PATH, "--set", "Gain=0.5", "--size", "8", "-o",
                           (dir / "never.png").string()});
    EXPECT_EQ(cli.status, 1);
    EXPECT_EQ(r->body + "\n", cli.err);
    EXPECT_EQ(c.Get("/api/module")->status, 200);
}

// vexil() waits for the tool to exit, so both mistakes must be found before the server starts to
// listen; otherwise the test would hang. A bad option gives status 2, a module that isn't there 1.
TEST_F(Serve, BadServeOptions) {
    const Run port = vexil({"serve", "--port", "70000"});
    EXPECT_EQ(port.status, 2);
    EXPECT_EQ(port.err, "vexil: invalid --port 70000; expected 0 to 65535 (0: any free port)\n");
    const Run module = vexil({"serve", "--port", "0", "--module", (dir / "none.so").string()});
    EXPECT_EQ(module.status, 1);
}

// Tests the bookkeeping without a server. enter() returns a ticket that can be asked later whether
// a newer generation has arrived, so a ticket's answer may change after it was handed out: first
// is current until generation 2 enters. Two tickets of the same generation don't supersede each
// other.
TEST(PreviewSessions, NewerGenerationsSupersedeOlderOnes) {
    vexil::host::PreviewSessions sessions(2);
    const auto first = sessions.enter("a", 1);
    const auto alsoFirst = sessions.enter("a", 1);
    EXPECT_FALSE(first.superseded());
    EXPECT_FALSE(alsoFirst.superseded());
    const auto second = sessions.enter("a", 2);
    EXPECT_TRUE(first.superseded());
    EXPECT_FALSE(second.superseded());
    EXPECT_TRUE(sessions.enter("a", 1).superseded()) << "late, and superseded from the start";
    EXPECT_FALSE(sessions.enter("b", 1).superseded()) << "sessions are apart";
    EXPECT_FALSE(sessions.enter("", 0).superseded());
    // Two are kept: a third pushes out the one least recently used, "a".
    sessions.enter("c", 1);
    // Generation 1 was refused above because 2 had been seen. With "a" pushed out by "c", that
    // memory is gone and the same call now succeeds.
    EXPECT_FALSE(sessions.enter("a", 1).superseded()) << "a forgotten session starts again";
}

TEST(PreviewRequest, FieldsKeepTheirEqualsSignsAndDecode) {
    // A field is split at its first "=", so the second one stays in the value. "&&" adds no field,
    // and a name without "=" has an empty value. The result is ordered by name, with repeated
    // names in the order they were sent, which is why "empty" leads the expected list.
    const vexil::host::RequestFields fields = vexil::host::readFields("set=Line+Width=0.3&set=Axis%3DY&&size=64&empty");
    const Fields expected = {
        {"empty", ""}, {"set", "Line Width=0.3"}, {"set", "Axis=Y"}, {"size", "64"}};
    EXPECT_EQ(Fields(fields.begin(), fields.end()), expected);
    for (const std::string word : {"plain", "Line Width=0.3", "it's", "#3366cc", "-inf", "a\"b$c`d\\e"}) {
        const std::string echoed = [&] {
            // Passes the quoted word through a real shell and reads back what it became. printf %s
            // adds no newline, so the output must equal the word exactly.
            std::FILE* pipe = popen(("printf %s " + vexil::host::shellWord(word)).c_str(), "r");
            std::string out;
            char buffer[128];
            while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
            return out;
        }();
        EXPECT_EQ(echoed, word) << vexil::host::shellWord(word);
    }
}

// The request's own fields at the edges of their lengths and ranges: the
// longest session, the largest generation, the last pixel of a probe, the
// largest preview, and the forms an escape or a control character takes.
TEST(PreviewRequest, FieldsAtTheEdgesOfTheirLimits) {
    namespace host = vexil::host;
    const std::string session64(64, 's'), session65(65, 's');
    const std::string sessionRefused = "; expected 1 to 64 letters, digits, - or _";
    const std::string genRefused = "; expected a whole number from 0 to 2^64 - 1";
    // The messages lack the "vexil: " that the server's answers begin with. Control characters are
    // looked for before a field's own rules: a session of "a" and DEL gets the control character
    // message, not the one for an invalid session. The generation allows nothing but digits, while
    // aa goes through the command line's conversion and so takes "+2".
    const struct {
        Fields fields;
        std::string refusal;  // empty: read
    } cases[] = {
        {{{"session", session64}}, ""},
        {{{"session", session65}}, "invalid session \"" + session65 + "\"" + sessionRefused},
        {{{"session", "s"}}, ""},
        {{{"session", ""}}, "invalid session \"\"" + sessionRefused},
        {{{"session", "Az09-_"}}, ""},
        {{{"session", "a.b"}}, "invalid session \"a.b\"" + sessionRefused},
        {{{"session", "a\x7f"}}, "request field \"session\" holds a control character"},
        {{{"gen", "0"}}, ""},
        {{{"gen", "18446744073709551615"}}, ""},
        {{{"gen", "18446744073709551616"}}, "invalid gen \"18446744073709551616\"" + genRefused},
        {{{"gen", ""}}, "invalid gen \"\"" + genRefused},
        {{{"gen", "+1"}}, "invalid gen \"+1\"" + genRefused},
        {{{"gen", "1 "}}, "invalid gen \"1 \"" + genRefused},
        {{{"gen", "0x1"}}, "invalid gen \"0x1\"" + genRefused},
        {{{"set", "Line Width=0.1\x7f"}}, "request field \"set\" holds a control character"},
        {{{"set", "Line Width=0.1\x1f"}}, "request field \"set\" holds a control character"},
        {{{"set", "\x01"}}, "request field \"set\" holds a control character"},
        {{{"size", "8\t"}}, "request field \"size\" holds a control character"},
        {{{"si\x7f" "ze", "8"}}, "request field \"si\x7f" "ze\" holds a control character"},
        {{{"set", "Label= ~\xc3\xa9"}}, ""},  // space, tilde and UTF-8 are text
        {{{"aa", "+2"}}, ""},
        {{{"aa", "2 "}}, "Could not convert: --aa = 2  (see vexil --help)"},
        {{{"aa", ""}}, "Could not convert: --aa =  (see vexil --help)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(encoded(c.fields));
        const host::RequestFields fields(c.fields.begin(), c.fields.end());
        // Stays empty when the request is read, so one comparison serves both outcomes. Only
        // UsageError is caught; any other exception fails the test.
        std::string refused;
        try {
            host::readPreviewRequest(fields);
        } catch (const host::UsageError& error) {
            refused = error.what();
        }
        EXPECT_EQ(refused, c.refusal);
    }
    // Being accepted is not enough: the largest generation must also arrive unrounded, and the
    // longest session uncut.
    EXPECT_EQ(host::readPreviewRequest({{"gen", "18446744073709551615"}}).generation, 18446744073709551615ull);
    EXPECT_EQ(host::readPreviewRequest({{"session", session64}}).session, session64);

    // The largest previews: 4096^2 pixels, 2^26 samples.
    const std::string beyond = " is beyond the server's limit of 16777216 pixels and 67108864 samples; vexil render makes it";
    // Pairs of a size exactly at a limit and one a column or row beyond it. 4096x4096 at aa 2,
    // 2048x2048 at aa 4, 1024x1024 at aa 8 and 512x512 at aa 16 all make 67108864 samples.
    // 16384x1024 has the 16777216 pixels of 4096x4096, so the area counts and not the side.
    const struct {
        const char* size;
        const char* aa;
        bool rendered;
    } previews[] = {
        {"4096", "1", true},      {"4097x4096", "1", false}, {"4096x4097", "1", false}, {"4096", "2", true},
        {"2048", "4", true},      {"2049x2048", "4", false}, {"1024", "8", true},       {"1024x1025", "8", false},
        {"512", "16", true},      {"513x512", "16", false},  {"16384x1024", "1", true}, {"16384x1025", "1", false},
    };
    for (const auto& p : previews) {
        SCOPED_TRACE(std::string(p.size) + " at --aa " + p.aa);
        // Outside the try on purpose: reading these fields must succeed, and the limit is
        // previewView's to enforce.
        const host::PreviewRequest request = host::readPreviewRequest({{"size", p.size}, {"aa", p.aa}});
        std::string refused;
        try {
            host::previewView(request);
        } catch (const host::UsageError& error) {
            refused = error.what();
        }
        if (p.rendered)
            EXPECT_EQ(refused, "");
        else
            EXPECT_TRUE(refused.starts_with("a preview of ") && refused.ends_with(beyond)) << refused;
    }

    // A probe's point: inside [0, side) on either axis.
    const host::PreviewRequest view = host::readPreviewRequest({{"size", "64x48"}});
    // The sides 64 and 48 differ so that a mix-up of the axes would show: px is measured against
    // the first and py against the second.
    const host::RenderSettings settings = host::previewView(view);
    const struct {
        const char* px;
        const char* py;
        std::string refusal;
    } points[] = {
        {"0", "0", ""},
        {"63.99", "47.99", ""},
        {"+1", "-0", ""},
        {"64", "0", "invalid px \"64\"; expected a pixel position from 0 to 64, less than 64 itself"},
        {"0", "48", "invalid py \"48\"; expected a pixel position from 0 to 48, less than 48 itself"},
        {"-0.01", "0", "invalid px \"-0.01\"; expected a pixel position from 0 to 64, less than 64 itself"},
        {"nan", "0", "invalid px \"nan\"; expected a pixel position from 0 to 64, less than 64 itself"},
        {"0", "inf", "invalid py \"inf\"; expected a pixel position from 0 to 48, less than 48 itself"},
        {"1x", "0", "invalid px \"1x\"; expected a pixel position from 0 to 64, less than 64 itself"},
        {"", "0", "a probe needs px and py, a point of the image in pixels from its top left"},
        {"0", "", "a probe needs px and py, a point of the image in pixels from its top left"},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::string("px ") + p.px + " py " + p.py);
        // The point is kept as text in the request until probePixel converts it. That is how an
        // empty text can mean a missing point, with a message of its own, while "1x" is an invalid
        // one.
        host::PreviewRequest request = view;
        request.pixelX = p.px;
        request.pixelY = p.py;
        std::string refused;
        try {
            host::probePixel(request, settings);
        } catch (const host::UsageError& error) {
            refused = error.what();
        }
        EXPECT_EQ(refused, p.refusal);
    }

    // An escape is "%" and two hex digits, wherever it stands.
    const struct {
        // Signs and spaces after the "%" are tried because common number conversions accept them:
        // "+1" would pass as a number, yet it isn't two hex digits. Either case of a digit is
        // fine, so %7e and %7E are both "~".
        const char* encoded;
        const char* decoded;  // the value of field a; null: refused
    } escapes[] = {
        {"a=%41", "A"},     {"a=%7e%7E", "~~"}, {"a=x%20y+z", "x y z"}, {"a=%4", nullptr}, {"a=%", nullptr},
        {"a=b%", nullptr},  {"a=%zz", nullptr}, {"a=%4g", nullptr},     {"a=%+1", nullptr}, {"a=%-1", nullptr},
        {"a=% 41", nullptr}, {"a=%%41", nullptr},
    };
    for (const auto& e : escapes) {
        SCOPED_TRACE(e.encoded);
        std::string refused;
        host::RequestFields fields;
        try {
            fields = host::readFields(e.encoded);
        } catch (const host::UsageError& error) {
            refused = error.what();
        }
        if (e.decoded) {
            EXPECT_EQ(refused, "");
            // A missing field shows up as "(none)" in the failure, instead of the end iterator
            // being dereferenced.
            EXPECT_EQ(fields.find("a") == fields.end() ? "(none)" : fields.find("a")->second, e.decoded);
        } else {
            EXPECT_TRUE(refused.starts_with("the request holds a malformed escape in ")) << refused;
        }
    }
}

}  // namespace
