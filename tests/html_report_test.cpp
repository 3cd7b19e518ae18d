// The HTML report and the ChimeraX scene of both bundled examples: the
// report's pictures counted in its text and in the page a real browser
// builds from it (headless Chromium, with a screenshot into the build
// folder), and the BILD file parsed back against the axis files.
//
// The browser test needs Chromium; SSEVAL_SKIP_BROWSER=1 skips it on a
// machine without one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/FileSeries.h"
#include "axes/PointFiles.h"
#include "report/Drawing.h"

using namespace sseval;

using namespace testing_support;

namespace {

// A bundled example copied into a fresh folder and run there, with --html
// and --chimerax or without options.
struct ExampleRun {
    TempDir tmp;
    RunOutput result;

    ExampleRun(const std::string& example, bool withPictures)
    {
        const std::string source = std::string(SSEVAL_EXAMPLES_DIR) + "/" + example;
        for (const auto& entry : std::filesystem::directory_iterator(source))
            if (entry.path().extension() != ".sh")
                std::filesystem::copy_file(entry.path(), tmp.path(entry.path().filename().string()));
        std::vector<std::string> args = {"sseval"};
        if (withPictures)
            args.insert(args.end(), {"--html", tmp.path("report.html"), "--chimerax", tmp.path("scene.cxc")});
        args.insert(args.end(), {tmp.path(example), tmp.path("helix1"), tmp.path("sticks"), tmp.path("report.csv")});
        result = run(args);
    }

    std::string html() const { return readText(tmp.path("report.html")); }

    // Report rows whose element was matched to a trace.
    std::size_t matchedElements() const
    {
        std::size_t matched = 0;
        const std::vector<std::string> report = splitLines(readText(tmp.path("report.csv")));
        for (std::size_t i = 4; i < report.size(); ++i) {
            const std::size_t comma = report[i].find(", ");
            if (comma != std::string::npos && report[i].compare(comma + 2, 3, "N/A") != 0)
                ++matched;
        }
        return matched;
    }

    // The run's axis files that hold points, true axes and traces.
    std::set<std::string> axisFiles() const
    {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path("output"))) {
            const std::string file = entry.path().filename().string();
            if ((file.rfind("true", 0) == 0 || file.rfind("trace", 0) == 0) && !readPointFile(entry.path()).points.empty())
                files.insert(std::filesystem::canonical(entry.path()).string());
        }
        return files;
    }
};

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The pictures a page must hold: one per matched element (two paths each),
// and two overviews with one path per axis that has points.
void expectPictures(const std::string& page, const ExampleRun& run)
{
    const std::size_t matched = run.matchedElements();
    EXPECT_GT(matched, 10u);
    EXPECT_EQ(count(page, "<svg class=\"element\""), matched);
    EXPECT_EQ(count(page, "<svg class=\"overview\""), 2u);
    EXPECT_EQ(count(page, "<path class=\"axis "), 2 * run.axisFiles().size() + 2 * matched);
}

class Examples : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(Examples, ReportIsSelfContainedWithOnePicturePerMatchedElement)
{
    const ExampleRun run(GetParam(), true);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string html = run.html();
    expectPictures(html, run);
    for (const char* external : {"<link", " src=", "href=", "url(", "http:", "https:", "@import"})
        EXPECT_EQ(html.find(external), std::string::npos) << external;
    // Each matched row names its trace file.
    EXPECT_EQ(count(html, "<td class=\"file\">" + run.tmp.dir() + "/output/trace"), run.matchedElements());

    // The options change nothing else: same report, same console account.
    const ExampleRun plain(GetParam(), false);
    ASSERT_EQ(plain.result.status, 0);
    EXPECT_EQ(readText(run.tmp.path("report.csv")), readText(plain.tmp.path("report.csv")));
    EXPECT_EQ(without(run.result.out, run.tmp.dir()), without(plain.result.out, plain.tmp.dir()));
    EXPECT_EQ(without(run.result.err, run.tmp.dir()), without(plain.result.err, plain.tmp.dir()));
}

namespace {

struct Chain {
    std::string name;
    std::string colour;
    std::vector<Coordinate> spheres;
    std::vector<std::pair<Coordinate, Coordinate>> cylinders;
};

std::vector<Chain> parseBild(const std::string& text)
{
    std::vector<Chain> chains;
    for (const std::string& line : splitLines(text)) {
        std::istringstream in(line);
        std::string directive;
        in >> directive;
        if (directive == ".comment") {
            chains.emplace_back();
            chains.back().name = line.substr(directive.size() + 1);
            continue;
        }
        if (chains.empty()) {
            ADD_FAILURE() << "a shape before any .comment: " << line;
            continue;
        }
        Chain& chain = chains.back();
        double v[7];
        if (directive == ".color") {
            chain.colour = line.substr(directive.size() + 1);
        } else if (directive == ".sphere" && (in >> v[0] >> v[1] >> v[2] >> v[3])) {
            chain.spheres.emplace_back(v[0], v[1], v[2]);
        } else if (directive == ".cylinder" && (in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6])) {
            chain.cylinders.emplace_back(Coordinate(v[0], v[1], v[2]), Coordinate(v[3], v[4], v[5]));
        } else {
            ADD_FAILURE() << "not a line of the scene: " << line;
        }
    }
    return chains;
}

bool near(const Coordinate& a, const Coordinate& b)
{
    // Both at three decimals.
    return std::abs(a.x - b.x) < 1.5e-3 && std::abs(a.y - b.y) < 1.5e-3 && std::abs(a.z - b.z) < 1.5e-3;
}

bool samePoints(const std::vector<Coordinate>& a, std::vector<Coordinate> b)
{
    if (a.size() != b.size())
        return false;
    if (std::equal(a.begin(), a.end(), b.begin(), near))
        return true;
    std::reverse(b.begin(), b.end());
    return std::equal(a.begin(), a.end(), b.begin(), near);
}

// The axis file a chain names: "true helix N", "true strand N" (with " (no
// trace)" when it has none), or "kept|false helix|strand trace T <file>".
std::string fileOf(const Chain& chain, const std::string& dir)
{
    std::istringstream in(chain.name);
    std::string first, kind;
    int number = 0;
    in >> first >> kind;
    if (first == "true") {
        in >> number;
        return dir + "output/" + (kind == "helix" ? "trueHelix" : "trueSheet") + std::to_string(number) + ".pdb";
    }
    std::string word;
    in >> word >> number;
    std::string file;
    std::getline(in >> std::ws, file);
    return file;
}

} // namespace

TEST_P(Examples, SceneDrawsEveryAxisAsTheAxisFilesGiveIt)
{
    const ExampleRun run(GetParam(), true);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::vector<Chain> chains = parseBild(readText(run.tmp.path("scene.bild")));

    std::set<std::string> drawn;
    std::map<std::string, std::set<std::string>> colours; // by role
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        const std::string file = fileOf(chain, run.tmp.dir());
        drawn.insert(std::filesystem::canonical(file).string());
        // A chain: a cylinder between each pair of consecutive spheres.
        ASSERT_GE(chain.spheres.size(), 1u); // an axis too short for a length is one point
        ASSERT_EQ(chain.cylinders.size(), chain.spheres.size() - 1);
        for (std::size_t k = 0; k < chain.cylinders.size(); ++k) {
            EXPECT_TRUE(near(chain.cylinders[k].first, chain.spheres[k]));
            EXPECT_TRUE(near(chain.cylinders[k].second, chain.spheres[k + 1]));
        }
        // Its points are the file's, thinned, in either direction.
        EXPECT_TRUE(samePoints(chain.spheres, thinned(readPointFile(file).points)));
        const bool missed = chain.name.find("(no trace)") != std::string::npos;
        colours[missed ? "missed" : chain.name.substr(0, chain.name.find(' '))].insert(chain.colour);
    }
    EXPECT_EQ(drawn, run.axisFiles());
    // One colour per role, a different one for each: true, kept, false, missed (grey).
    std::set<std::string> all;
    for (const auto& [role, set] : colours) {
        EXPECT_EQ(set.size(), 1u) << role;
        all.insert(set.begin(), set.end());
    }
    EXPECT_EQ(all.size(), colours.size());
    EXPECT_TRUE(colours.count("true") && colours.count("kept"));
    if (colours.count("missed")) {
        EXPECT_EQ(*colours["missed"].begin(), "gray");
    }

    // The script opens the structure, the map when there is one, then the
    // BILD file, all by absolute paths.
    const std::string script = readText(run.tmp.path("scene.cxc"));
    const std::string example = GetParam();
    EXPECT_TRUE(hasLine(script, "open \"" + run.tmp.path(example + ".pdb") + "\""));
    EXPECT_TRUE(hasLine(script, "open \"" + run.tmp.path("scene.bild") + "\""));
    const bool map = exists(run.tmp.path("helix1.mrc"));
    EXPECT_EQ(hasLine(script, "open \"" + run.tmp.path("helix1.mrc") + "\""), map);
    EXPECT_EQ(script.find("volume #2 level ") != std::string::npos, map);
}

INSTANTIATE_TEST_SUITE_P(HtmlReport, Examples, ::testing::Values("3mht", "3hsy"));

TEST(HtmlReport, SceneRefusesAPathThatWouldBreakItsCommands)
{
    // A line break in a path would start a command of its own in the script.
    const ExampleRun good("3mht", false);
    // A ';' would end a command and a '#' start a comment.
    for (const std::string name : {"scene\nrunscript evil.py\n.cxc", "sce\"ne.cxc", "a;runscript evil.py;.cxc",
                                   "scene#2.cxc"}) {
        TempDir tmp;
        const RunOutput r = run({"sseval", "--chimerax", tmp.path(name), good.tmp.path("3mht"),
                                 good.tmp.path("helix1"), good.tmp.path("sticks"), tmp.path("report.csv")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Error: cannot write ChimeraX scene "), std::string::npos) << r.err;
        // Nothing of the scene is written; the report stays.
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.dir()))
            written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{"report.csv"});
    }
}

namespace {

// A program run without a shell, its output in files, with a time limit.
int runProgram(std::vector<std::string> argv, const std::string& outPath, const std::string& errPath)
{
    argv.insert(argv.begin(), {"timeout", "180"});
    return finishProgram(startProgram(argv, outPath, errPath));
}

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB
};

std::uint32_t bigEndian(const std::string& s, std::size_t at)
{
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16)
           | (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// Decodes an 8-bit RGB or RGBA PNG, not interlaced (what Chromium writes).
Png decodePng(const std::string& file)
{
    Png png;
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return png;
    std::string idat;
    int channels = 0;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = bigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size())
            return Png();
        if (type == "IHDR") {
            png.width = bigEndian(file, at + 8);
            png.height = bigEndian(file, at + 12);
            const int depth = std::uint8_t(file[at + 16]), colour = std::uint8_t(file[at + 17]);
            const int interlace = std::uint8_t(file[at + 20]);
            if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6))
                return Png();
            channels = colour == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            idat += file.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = std::size_t(png.width) * channels;
    std::vector<unsigned char> raw((stride + 1) * png.height);
    uLongf size = raw.size();
    if (channels == 0
        || uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK
        || size != raw.size())
        return Png();
    // Undo the row filters.
    std::vector<unsigned char> previous(stride, 0), row(stride);
    png.pixels.reserve(std::size_t(png.width) * png.height);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= std::size_t(channels) ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= std::size_t(channels) ? previous[i - channels] : 0;
            int predictor = 0;
            switch (filter) {
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            row[i] = static_cast<unsigned char>(in[i] + predictor);
        }
        for (std::uint32_t x = 0; x < png.width; ++x)
            png.pixels.push_back((std::uint32_t(row[x * channels]) << 16) | (std::uint32_t(row[x * channels + 1]) << 8)
                                 | row[x * channels + 2]);
        previous.swap(row);
    }
    return png;
}

} // namespace

TEST_P(Examples, ReportOpensInARealBrowser)
{
    const char* skip = std::getenv("SSEVAL_SKIP_BROWSER");
    if (skip && std::string(skip) == "1")
        GTEST_SKIP() << "SSEVAL_SKIP_BROWSER=1: the browser test is skipped";
    const std::string chromium = findOnPath({"chromium", "chromium-browser", "google-chrome"});
    ASSERT_FALSE(chromium.empty()) << "Chromium cannot be started: none on the PATH (Debian's package chromium); "
                                      "set SSEVAL_SKIP_BROWSER=1 to skip this test";

    const ExampleRun run(GetParam(), true);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    TempDir profile;
    const std::vector<std::string> headless = {chromium,
                                               "--headless",
                                               "--no-sandbox",
                                               "--disable-gpu",
                                               "--disable-quic",
                                               "--no-first-run",
                                               "--disable-background-networking",
                                               "--disable-component-update",
                                               "--disable-sync",
                                               "--user-data-dir=" + profile.path("profile")};
    const std::string page = "file://" + run.tmp.path("report.html");

    // The page as the browser built it.
    std::vector<std::string> dump = headless;
    dump.insert(dump.end(), {"--dump-dom", page});
    const int dumped = runProgram(dump, run.tmp.path("dom.html"), run.tmp.path("chromium.err"));
    ASSERT_EQ(dumped, 0) << "Chromium cannot be started (" << chromium << "):\n"
                         << readText(run.tmp.path("chromium.err"));
    const std::string dom = readText(run.tmp.path("dom.html"));
    ASSERT_NE(dom.find("</html>"), std::string::npos);
    expectPictures(dom, run);
    EXPECT_EQ(count(dom, "<table"), 3u);

    // A screenshot into the build folder, and not a blank one.
    const std::string shot = (std::filesystem::current_path() / ("report-" + std::string(GetParam()) + ".png")).string();
    std::filesystem::remove(shot);
    std::vector<std::string> screenshot = headless;
    screenshot.insert(screenshot.end(),
                      {"--screenshot=" + shot, "--window-size=1280,2400", "--hide-scrollbars", page});
    ASSERT_EQ(runProgram(screenshot, run.tmp.path("shot.out"), run.tmp.path("chromium.err")), 0)
        << readText(run.tmp.path("chromium.err"));
    const Png png = decodePng(readText(shot));
    ASSERT_EQ(png.width, 1280u) << shot;
    ASSERT_EQ(png.height, 2400u) << shot;
    std::set<std::uint32_t> colours(png.pixels.begin(), png.pixels.end());
    const std::size_t inked = static_cast<std::size_t>(
        std::count_if(png.pixels.begin(), png.pixels.end(), [](std::uint32_t p) { return p != 0xffffff; }));
    EXPECT_GT(colours.size(), 50u) << shot;
    EXPECT_GT(inked, png.pixels.size() / 50) << shot;
    // The axes' own colours are on the page: blue true axes, green kept traces.
    const auto hasColour = [&](std::uint32_t want) {
        return std::any_of(colours.begin(), colours.end(), [want](std::uint32_t p) {
            const auto channel = [](std::uint32_t v, int s) { return int((v >> s) & 0xff); };
            return std::abs(channel(p, 16) - channel(want, 16)) < 12 && std::abs(channel(p, 8) - channel(want, 8)) < 12
                   && std::abs(channel(p, 0) - channel(want, 0)) < 12;
        });
    };
    EXPECT_TRUE(hasColour(0x3060c0)) << shot;
    EXPECT_TRUE(hasColour(0x20a040)) << shot;
}
