// Strand axes from a map of sheets: sheets written as tubes side by side,
// flat, twisted, bent and rolled, alone and touching a helix, as a density,
// a mask and a probability map; one trace per strand, along it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/SheetAxes.h"
#include "map/ShapeSplit.h"
#include "map/VoxelGrouping.h"
#include "map_TubeMaps.h"

using namespace sseval;
using namespace testing_support;
using map_testing::MapFile;
using map_testing::tubeMap;
using map_testing::writeMap;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpacing = 4.8;   // between neighbouring strands, angstrom
constexpr double kSigma = 1.8;     // a strand's density: its neighbours' meet at 0.41 of the peak
constexpr double kLevel = 0.3;     // the density's grouping level: one group per sheet
constexpr double kStrand = 20.0;   // strand length

// A sheet of n strands along x, side by side along y, each turned by
// twist degrees (about y) from the one before, around the centre.
std::vector<Axis> sheet(int n, double twistDegrees, const Coordinate& centre = Coordinate(0.3, 0.2, 0.4))
{
    std::vector<Axis> strands;
    for (int k = 0; k < n; ++k) {
        const double turn = (k - (n - 1) / 2.0) * twistDegrees * kPi / 180.0;
        const Coordinate half(0.5 * kStrand * std::cos(turn), 0.0, 0.5 * kStrand * std::sin(turn));
        const Coordinate middle = centre + Coordinate(0.0, (k - (n - 1) / 2.0) * kSpacing, 0.0);
        strands.push_back({middle - half, middle + half});
    }
    return strands;
}

enum class Style { Density, Mask, Probability };

// The map of the tubes, as a density, as the mask of its voxels above the
// level, or as a detector's probability map (a steep sigmoid of the density
// in float, exactly 1 on the strands' plateaus and nearly 1 between them),
// read back as the tool reads it and grouped as --sheet-axes groups it.
std::vector<StrandLine> strandsOf(const std::vector<Axis>& tubes, Style style)
{
    MapFile file = tubeMap(tubes, kSigma, 1.0, 8.0);
    for (float& v : file.data) {
        if (style == Style::Mask)
            v = v > kLevel ? 1.0f : 0.0f;
        else if (style == Style::Probability)
            v = 1.0f / (1.0f + std::exp(-(v - 0.2f) / 0.025f));
    }
    TempDir tmp;
    writeMap(tmp.path("sheet.mrc"), file);
    SilentSink sink;
    MRC map;
    map.read(tmp.path("sheet.mrc"), sink);
    map.normalize();
    const double level = style == Style::Density ? kLevel : 0.5;
    const VoxelGroups groups = groupVoxels(map, level, std::nullopt, sink);
    return strandLines(map, splitByShape(map, groups));
}

std::vector<StrandLine> strandsOf(const std::vector<Axis>& tubes, bool mask)
{
    return strandsOf(tubes, mask ? Style::Mask : Style::Density);
}

// The distance of p from a polyline whose end pieces run on without end:
// how far to the side of it p lies, however far past its ends.
double distanceToCurve(const Coordinate& p, const std::vector<Coordinate>& curve)
{
    double best = 1e300;
    for (std::size_t k = 0; k + 1 < curve.size(); ++k) {
        const bool open = k == 0 || k + 2 == curve.size();
        best = std::min(best, open ? map_testing::lineDistance(p, curve[k], curve[k + 1])
                                   : map_testing::segmentDistance(p, curve[k], curve[k + 1]));
    }
    return best;
}

// A trace's points every 0.5 angstrom along its curve.
std::vector<Coordinate> pointsAlong(const StrandLine& line)
{
    std::vector<Coordinate> points;
    for (std::size_t k = 0; k + 1 < line.points.size(); ++k) {
        const Coordinate d = line.points[k + 1] - line.points[k];
        const int steps = std::max(1, static_cast<int>(std::ceil(2.0 * std::sqrt(dot(d, d)))));
        for (int i = 0; i < steps; ++i)
            points.push_back(line.points[k] + d * (static_cast<double>(i) / steps));
    }
    points.push_back(line.points.back());
    return points;
}

// Every strand has a trace that follows it: on average within `mean`
// angstrom of it over the trace's length, nowhere farther than `most`, and
// covering at least 60 % of it; and no trace follows two strands.
void expectTracesFollowStrands(const std::vector<StrandLine>& lines, const std::vector<Axis>& strands, double mean,
                               double most)
{
    std::vector<int> taken(lines.size(), 0);
    for (std::size_t s = 0; s < strands.size(); ++s) {
        SCOPED_TRACE("strand " + std::to_string(s));
        const std::vector<Coordinate> strand(strands[s].begin(), strands[s].end());
        double best = 1e300, farthest = 0.0;
        std::size_t which = lines.size();
        for (std::size_t l = 0; l < lines.size(); ++l) {
            double sum = 0.0, far = 0.0;
            const std::vector<Coordinate> points = pointsAlong(lines[l]);
            for (const Coordinate& p : points) {
                const double d = distanceToCurve(p, strand);
                sum += d;
                far = std::max(far, d);
            }
            if (sum / points.size() < best) {
                best = sum / points.size();
                farthest = far;
                which = l;
            }
        }
        ASSERT_LT(which, lines.size());
        ++taken[which];
        EXPECT_LT(best, mean);
        EXPECT_LT(farthest, most);
        double length = 0.0, strandLength = 0.0;
        for (std::size_t k = 0; k + 1 < lines[which].points.size(); ++k)
            length += distance(lines[which].points[k], lines[which].points[k + 1]);
        for (std::size_t k = 0; k + 1 < strand.size(); ++k)
            strandLength += distance(strand[k], strand[k + 1]);
        EXPECT_GT(length, 0.6 * strandLength);
    }
    for (const int t : taken)
        EXPECT_LE(t, 1) << "a trace taken by two strands";
}

double distanceToLine(const Coordinate& p, const Axis& line)
{
    const Coordinate d = line.back() - line.front();
    const double length = std::sqrt(dot(d, d));
    const Coordinate u(d.x / length, d.y / length, d.z / length);
    const Coordinate r = p - line.front();
    const double along = dot(r, u);
    const Coordinate off = r - Coordinate(along * u.x, along * u.y, along * u.z);
    return std::sqrt(dot(off, off));
}

// Every strand has one line along it: within 1 angstrom of the strand's
// line on average over its length, at less than 10 degrees, covering most
// of it.
void expectOneLinePerStrand(const std::vector<StrandLine>& lines, const std::vector<Axis>& strands)
{
    ASSERT_EQ(lines.size(), strands.size());
    std::vector<int> taken(lines.size(), 0);
    for (std::size_t s = 0; s < strands.size(); ++s) {
        SCOPED_TRACE("strand " + std::to_string(s));
        double best = 1e300;
        std::size_t which = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            double sum = 0.0;
            for (int i = 0; i <= 10; ++i) {
                const double t = i / 10.0;
                const Coordinate p = lines[l].from + Coordinate(t * (lines[l].to.x - lines[l].from.x),
                                                               t * (lines[l].to.y - lines[l].from.y),
                                                               t * (lines[l].to.z - lines[l].from.z));
                sum += distanceToLine(p, strands[s]);
            }
            if (sum / 11.0 < best) {
                best = sum / 11.0;
                which = l;
            }
        }
        ++taken[which];
        EXPECT_LT(best, 1.0);
        const Coordinate a = lines[which].to - lines[which].from;
        const Coordinate b = strands[s].back() - strands[s].front();
        const double cosine = std::abs(dot(a, b)) / std::sqrt(dot(a, a) * dot(b, b));
        EXPECT_GT(cosine, std::cos(10.0 * kPi / 180.0));
        EXPECT_GT(std::sqrt(dot(a, a)), 0.6 * kStrand);
    }
    for (const int t : taken)
        EXPECT_EQ(t, 1) << "a line taken by two strands";
}

} // namespace

TEST(SheetAxes, FlatAndTwistedSheetsAsDensityAndMask)
{
    struct Case {
        const char* name;
        int strands;
        double twist;
    };
    for (const Case& c : {Case{"flat, 4 strands", 4, 0.0}, Case{"twisted, 5 strands", 5, -12.0}}) {
        for (const bool mask : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mask ? ", mask" : ", density"));
            const std::vector<Axis> strands = sheet(c.strands, c.twist);
            expectOneLinePerStrand(strandsOf(strands, mask), strands);
        }
    }
}

// A probability map of the sheets: the strands stand on one plateau, and
// are told apart by the log-odds of the values between them, which a
// sigmoid leaves just below 1.
TEST(SheetAxes, FlatAndTwistedSheetsAsAProbabilityMap)
{
    for (const double twist : {0.0, -12.0}) {
        SCOPED_TRACE("twist " + std::to_string(twist));
        const std::vector<Axis> strands = sheet(twist == 0.0 ? 4 : 5, twist);
        expectOneLinePerStrand(strandsOf(strands, Style::Probability), strands);
    }
}

// Strands bowed out of the sheet, 3 angstrom at their middle (a sheet bent
// along them): each trace follows its strand's curve, where a straight
// line would leave it by more than a angstrom at the middle and the ends.
TEST(SheetAxes, BentStrandsAreFollowedAsCurves)
{
    std::vector<Axis> strands;
    for (int k = 0; k < 4; ++k) {
        Axis strand;
        for (int i = 0; i <= 20; ++i) {
            const double x = -10.0 + i;
            strand.push_back(Coordinate(x + 0.3, (k - 1.5) * kSpacing + 0.2, 3.0 * (1.0 - x * x / 100.0) + 0.4));
        }
        strands.push_back(strand);
    }
    for (const Style style : {Style::Density, Style::Probability}) {
        SCOPED_TRACE(style == Style::Density ? "density" : "probability");
        expectTracesFollowStrands(strandsOf(strands, style), strands, 0.5, 1.5);
    }
}

// Six straight strands round half a barrel of radius 8 angstrom, 4.8
// angstrom apart along it: no one direction runs across them all, so the
// sheet is cut into pieces in which one does, and each strand is traced.
TEST(SheetAxes, RolledSheetInPieces)
{
    constexpr double kRadius = 8.0;
    std::vector<Axis> strands;
    for (int k = 0; k < 6; ++k) {
        const double angle = (k - 2.5) * kSpacing / kRadius;
        const double y = kRadius * std::sin(angle) + 0.2, z = kRadius * std::cos(angle) + 0.4;
        strands.push_back({Coordinate(-0.5 * kStrand + 0.3, y, z), Coordinate(0.5 * kStrand + 0.3, y, z)});
    }
    for (const Style style : {Style::Density, Style::Probability}) {
        SCOPED_TRACE(style == Style::Density ? "density" : "probability");
        const std::vector<StrandLine> lines = strandsOf(strands, style);
        expectTracesFollowStrands(lines, strands, 0.8, 1.5);
        EXPECT_LE(lines.size(), strands.size() + 2);
    }
}

// A helix lying across the sheet's end, its density touching the sheet's:
// the sheet's strands keep one line each, and the helix, cut off at the
// neck, gives none along them.
TEST(SheetAxes, SheetTouchingAHelix)
{
    for (const bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "density");
        const std::vector<Axis> strands = sheet(4, 0.0);
        std::vector<Axis> tubes = strands;
        // A rod along y past the strands' ends at x = +10, 4 angstrom on:
        // the densities meet above the level.
        tubes.push_back({Coordinate(14.3, -9.0, 0.4), Coordinate(14.3, 9.0, 0.4)});
        const std::vector<StrandLine> lines = strandsOf(tubes, mask);
        std::vector<StrandLine> onSheet; // the lines along x
        for (const StrandLine& line : lines) {
            const Coordinate d = line.to - line.from;
            if (std::abs(d.x) > 0.7 * std::sqrt(dot(d, d)))
                onSheet.push_back(line);
        }
        expectOneLinePerStrand(onSheet, strands);
    }
}

// --sheet-axes needs a sheet map and no stick file; its traces are the
// strand detections, recorded as such.
TEST(SheetAxes, CommandLine)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    const std::string structure = tmp.path("3hsy"), report = tmp.path("report.csv");

    const RunOutput none = run({"sseval", "--sheet-axes", structure, "Empty", "Empty", report});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("sseval: --sheet-axes traces the strands of a sheet map: give --sheet-map NAME or the "
                            "strand class of --classes"),
              std::string::npos)
        << none.err;
    const RunOutput both = run({"sseval", "--sheet-axes", "--sheet-map", tmp.path("helix1"), structure, "Empty",
                                tmp.path("sticks"), report});
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.err.find("Error: --sheet-axes gives the strand detections from the sheet map: give Empty for the "
                            "detected sticks, not " + tmp.path("sticks")),
              std::string::npos)
        << both.out << both.err;

    // The example's helix map taken as a sheet map: whatever it finds are
    // stick traces, each with its axis file.
    const RunOutput r = run({"sseval", "--outdir", tmp.path("out"), "--sheet-axes", "--sheet-map", tmp.path("helix1"),
                             "--json", tmp.path("r.json"), structure, "Empty", "Empty", report});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = readText(tmp.path("r.json"));
    EXPECT_NE(json.find("\"kind\": \"sheet map axes\""), std::string::npos);
    EXPECT_NE(json.find("\"source\": \"sticks\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(tmp.path("out/stickTrace1.pdb")));
}

// The strand class of a class map is a sheet map too: a level of its own
// (the class mask's 1) takes the voxels at or above it.
TEST(SheetAxes, StrandClassOfAClassMap)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    MapFile classes = tubeMap(sheet(4, 0.0), kSigma, 1.0, 8.0);
    for (float& v : classes.data)
        v = v > kLevel ? 2.0f : 0.0f;
    classes.data[0] = 1.0f; // one helix voxel
    writeMap(tmp.path("classes1.mrc"), classes);
    const RunOutput r = run({"sseval", "--classes", "helix=1,strand=2", "--sheet-axes", "--json", tmp.path("r.json"),
                             tmp.path("3hsy"), tmp.path("classes1"), "Empty", tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string json = readText(tmp.path("r.json"));
    std::size_t sticks = 0;
    for (std::size_t at = json.find("\"source\": \"sticks\""); at != std::string::npos;
         at = json.find("\"source\": \"sticks\"", at + 1))
        ++sticks;
    EXPECT_EQ(sticks, 4u);
}
