// The benchmark index page: entries linked to their folders, users' text
// escaped, a plot or a "No data" note for each plot, no two labels of a plot
// overlapping (boxes estimated as the page lays them out), and the
// precision-recall curve of a group: each entry's interpolated on recall,
// then averaged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "batch/Pool.h"

using namespace sseval;
using nlohmann::json;

namespace {

json element(const char* kind, int number, json length, json lateral, json longitudinal, json angle)
{
    return {{"kind", kind},         {"number", number},
            {"chain", "A"},         {"lengthTrueAxis", length},
            {"crossDisplacement", lateral}, {"lengthDisplacement", longitudinal},
            {"angle", angle}};
}

json classSummary(double detection, json f1)
{
    return {{"elements", {{"total", 4}, {"withAxis", 4}, {"matched", 3}, {"detectionRate", detection}}},
            {"residues", {{"f1", f1}}}};
}

// A class's map figures: its voxel counts and a curve of points
// (recall, precision or null).
json mapClass(int tp, int fp, int fn, const std::vector<std::pair<double, json>>& points)
{
    json curve = json::array();
    for (std::size_t k = 0; k < points.size(); ++k)
        curve.push_back({{"level", static_cast<double>(k)}, {"recall", points[k].first}, {"precision", points[k].second}});
    return {{"map", "m.mrc"},
            {"level", 0.5},
            {"voxels", {{"truePositives", tp}, {"falsePositives", fp}, {"falseNegatives", fn}, {"f1", 0.5}}},
            {"curve", curve}};
}

PooledEntry done(const std::string& name, json elements, json mapMetrics = nullptr, bool html = false)
{
    PooledEntry e;
    e.name = name;
    e.state = "done";
    e.html = html;
    e.result = {{"summary", {{"helix", classSummary(0.75, 0.8)}, {"strand", classSummary(0.5, nullptr)}}},
                {"map_metrics", mapMetrics},
                {"elements", elements}};
    return e;
}

PooledEntry failed(const std::string& name, const std::string& message)
{
    PooledEntry e;
    e.name = name;
    e.state = "failed";
    e.status = 1;
    e.message = message;
    return e;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::vector<std::string> svgs(const std::string& html)
{
    std::vector<std::string> out;
    for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1))
        out.push_back(html.substr(at, html.find("</svg>", at) - at));
    return out;
}

// The text of an attribute (name="text"), or "" when there is none.
std::string attributeText(const std::string& attributes, const std::string& name)
{
    const std::string key = name + "=\"";
    for (std::size_t at = attributes.find(key); at != std::string::npos; at = attributes.find(key, at + 1)) {
        if (at > 0 && attributes[at - 1] != ' ')
            continue; // the end of a longer name
        const std::size_t start = at + key.size();
        return attributes.substr(start, attributes.find('"', start) - start);
    }
    return "";
}

double attribute(const std::string& attributes, const std::string& name, double otherwise)
{
    const std::string text = attributeText(attributes, name);
    return text.empty() ? otherwise : std::stod(text);
}

// Text with every character entity (&amp;, &#8211;) as one character.
std::string entitiesAsOne(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
        if (end != std::string::npos && end - i <= 10) {
            out += '_';
            i = end;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A label's estimated box: 0.6 of the font size per character across, from
// a font size above the baseline to 0.3 of it below, turned with the text.
struct Box {
    double x0, x1, y0, y1;
    std::string text;
};

std::vector<Box> labelBoxes(const std::string& svg)
{
    std::vector<Box> boxes;
    for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
        const std::size_t open = svg.find('>', at);
        const std::size_t close = svg.find("</text>", open);
        const std::string attributes = svg.substr(at + 6, open - at - 6);
        const std::string content = svg.substr(open + 1, close - open - 1);
        EXPECT_EQ(content.find('<'), std::string::npos) << content; // plain text only
        const std::string decoded = entitiesAsOne(content);
        double n = 0;
        for (const char c : decoded)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        const double x = attribute(attributes, "x", 0), y = attribute(attributes, "y", 0);
        const double size = attribute(attributes, "font-size", 16);
        const double w = 0.6 * size * n;
        const std::string anchor = attributeText(attributes, "text-anchor");
        const double a = anchor == "middle" ? -w / 2 : anchor == "end" ? -w : 0.0; // along, from x
        const double b = a + w;
        const double c = -size, d = 0.3 * size; // across, from y
        const std::string transform = attributeText(attributes, "transform");
        if (transform.rfind("rotate(", 0) == 0) {
            std::istringstream turn(transform.substr(7));
            double angle = 0, cx = 0, cy = 0;
            turn >> angle >> cx >> cy;
            EXPECT_EQ(angle, -90.0) << attributes;
            EXPECT_EQ(cx, x);
            EXPECT_EQ(cy, y);
            boxes.push_back({x + c, x + d, y - b, y - a, content}); // (dx, dy) turned to (dy, -dx)
        } else {
            boxes.push_back({x + a, x + b, y + c, y + d, content});
        }
    }
    return boxes;
}

// Entries with every kind of figure, their elements' values spread over
// scale times a few hundred from offset.
std::vector<PooledEntry> benchmark(int count, const std::string& prefix, double offset, double scale)
{
    std::vector<PooledEntry> entries;
    for (int i = 0; i < count; ++i) {
        json elements = json::array();
        for (int k = 0; k < 4; ++k) {
            const int v = i * 4 + k;
            const auto at = [&](double x) { return json(offset + scale * x); };
            elements.push_back(element(k % 2 ? "strand" : "helix", k + 1, at(5.0 + (v * 37) % 290),
                                       v % 7 == 0 ? json(nullptr) : at((v % 50) * 0.37), at((v % 30) * 1.3),
                                       at((v * 13) % 90)));
        }
        std::vector<std::pair<double, json>> curve;
        for (int k = 0; k < 50; ++k)
            curve.push_back({1.0 - k / 49.0, k == 49 ? json(nullptr) : json(0.2 + 0.016 * k)});
        const json map = {{"helix", mapClass(100 + i, 20, 30, curve)}, {"strand", i % 2 ? json(nullptr) : mapClass(40, 5, 8, curve)}};
        entries.push_back(done(prefix + std::to_string(i), elements, map, i % 3 == 0));
    }
    entries.push_back(failed(prefix + "failed", "no structure"));
    return entries;
}

TEST(PoolIndexHtml, LinksEntriesAndEscapesUsersText)
{
    const json elements = json::array({element("helix", 1, 20.0, 1.2, 0.5, 10.0)});
    PooledEntry missing;
    missing.name = "odd\xFFname x";
    const std::vector<PooledEntry> entries = {done("alpha", elements, nullptr, true), done("beta", elements),
                                              failed("gamma", "bad <script>alert(1)</script> & more"), missing};
    PooledRate defined;
    defined.group = "residues";
    defined.kind = "helix";
    defined.rate = "f1";
    defined.micro = 0.5;
    defined.mean = 0.25;
    defined.entries = 1;
    const std::string html = poolIndexHtml(entries, {defined});

    EXPECT_NE(html.find("<title>sseval benchmark</title>"), std::string::npos);
    EXPECT_NE(html.find("Entries: 4, done: 2, failed: 1"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"alpha/report.html\">alpha</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"beta/result.json\">beta</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"gamma/status.json\">gamma</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"odd%FFname%20x/status.json\">odd\xEF\xBF\xBDname x</a>"), std::string::npos);
    EXPECT_NE(html.find("bad &lt;script&gt;alert(1)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find('\xFF'), std::string::npos);
    EXPECT_NE(html.find("<td>0.500</td><td>0.250</td><td>\xE2\x80\x93</td><td>1</td>"), std::string::npos);
}

TEST(PoolIndexHtml, DrawsEachPlotOnlyWithItsData)
{
    const json elements = json::array({element("helix", 1, 20.0, 1.2, 0.5, 10.0),
                                       element("strand", 2, 12.0, nullptr, nullptr, nullptr)});
    const json map = {{"helix", mapClass(10, 2, 3, {{1.0, 0.5}})}, {"strand", nullptr}};
    // The plots, all entries one group: three rates' bars, the lateral and
    // longitudinal errors' and the angles' histograms, and the helix and
    // strand precision-recall.
    struct Case {
        const char* what;
        std::vector<PooledEntry> entries;
        std::size_t plots, noData;
        bool voxelColumns;
    };
    const std::vector<Case> cases = {
        {"nothing done", {failed("a", "x")}, 0, 8, false},
        {"done, no element", {done("a", json::array()), done("b", nullptr)}, 2, 6, false},
        {"elements, no map figures", {done("a", elements), failed("b", "x")}, 5, 3, false},
        {"elements and map figures", {done("a", elements), done("b", elements, map)}, 7, 1, true},
    };
    for (const Case& c : cases) {
        const std::string html = poolIndexHtml(c.entries, poolRates(c.entries));
        EXPECT_EQ(svgs(html).size(), c.plots) << c.what;
        EXPECT_EQ(occurrences(html, "No data"), c.noData) << c.what;
        EXPECT_EQ(html.find("helix voxel F1") != std::string::npos, c.voxelColumns) << c.what;
    }
}

TEST(PoolIndexHtml, NoTwoLabelsOfAPlotOverlap)
{
    const std::string longName = "a-very-long-detector-name-\xC3\xA9\xC3\xA9-that-goes-on-and-on-";
    // One entry, a few with values crowded far from zero (long tick labels),
    // and a few hundred; grouped by a detector of a long name, or not.
    const struct {
        int count;
        double offset, scale;
    } cases[] = {{1, 0.0, 1.0}, {7, 1000.0, 0.01}, {300, 0.0, 1.0}};
    for (const bool grouped : {false, true}) {
        for (const auto& [count, offset, scale] : cases) {
            std::vector<PooledEntry> entries = benchmark(count, "entry", offset, scale);
            PoolSettings settings;
            if (grouped) {
                settings.groupBy = {"detector"};
                for (std::size_t i = 0; i < entries.size(); ++i)
                    entries[i].metadata = {{"detector", longName + std::to_string(i % 3)}};
            }
            const std::string html = poolIndexHtml(entries, poolRates(entries, settings), settings);
            const std::vector<std::string> plots = svgs(html);
            const std::size_t groups = grouped ? std::min(count, 3) : 1;
            ASSERT_EQ(plots.size(), 3 + 3 * groups + 2) << count << (grouped ? " grouped" : "");
            for (const std::string& svg : plots) {
                const double width = attribute(svg, "width", 0), height = attribute(svg, "height", 0);
                const std::vector<Box> boxes = labelBoxes(svg);
                EXPECT_GE(boxes.size(), 8u); // title, axis titles, legend, ticks
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    const Box& p = boxes[i];
                    EXPECT_TRUE(p.x0 >= -0.5 && p.x1 <= width + 0.5 && p.y0 >= -0.5 && p.y1 <= height + 0.5)
                        << "outside the plot: " << p.text;
                    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                        const Box& q = boxes[j];
                        const bool overlap = p.x0 < q.x1 - 0.01 && q.x0 < p.x1 - 0.01 && p.y0 < q.y1 - 0.01
                                             && q.y0 < p.y1 - 0.01;
                        ASSERT_FALSE(overlap) << count << " entries: \"" << p.text << "\" and \"" << q.text
                                              << "\" in\n"
                                              << svg.substr(0, 200);
                    }
                }
            }
            // Long group names cut with an ellipsis in the plots, whole in the
            // table of pooled rates.
            if (grouped) {
                EXPECT_NE(plots[0].find("\xE2\x80\xA6</text>"), std::string::npos);
                EXPECT_NE(html.find(longName + "0"), std::string::npos);
            }
        }
    }
}

// Each entry's curve is interpolated on recall (the highest precision at
// that recall or beyond), and the group's curve is their mean where they
// reach: not the entries' counts added up level by level.
TEST(PoolIndexHtml, GroupPrecisionRecallIsTheMeanOfTheEntriesInterpolatedCurves)
{
    // a: recall 0.75 at precision 0.5, then nothing detected. b: recall 0.5
    // at precision 0.25, recall 0.25 at precision 1.
    const json a = {{"helix", mapClass(30, 5, 10, {{0.75, 0.5}, {0.0, nullptr}, {0.0, nullptr}})}, {"strand", nullptr}};
    const json b = {{"helix", mapClass(5, 2, 15, {{0.5, 0.25}, {0.25, 1.0}, {0.0, nullptr}})}};
    const std::string html = poolIndexHtml({done("a", json::array(), a), done("b", json::array(), b)}, {});
    // At recall 0.2: a 0.5, b 1 (its point at 0.25); at 0.5: a 0.5, b 0.25;
    // at 0.7 only a reaches: 0.5; beyond 0.75 neither.
    EXPECT_NE(html.find("<title>all entries: recall 0.2, precision 0.750</title>"), std::string::npos);
    EXPECT_NE(html.find("<title>all entries: recall 0.5, precision 0.375</title>"), std::string::npos);
    EXPECT_NE(html.find("<title>all entries: recall 0.7, precision 0.500</title>"), std::string::npos);
    EXPECT_EQ(html.find("<title>all entries: recall 0.8,"), std::string::npos);
    EXPECT_EQ(occurrences(html, "<title>all entries: recall"), 8u); // 0 to 0.7
    EXPECT_NE(html.find("No data"), std::string::npos);            // the strand curve
}

} // namespace
