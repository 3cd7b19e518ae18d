// A synthetic whole-run case for the point-file path, large enough that the
// run's own overheads show: a true structure of about 3,000 residues in one
// chain A with 90 ideal alpha helices and 60 strands in ten six-stranded
// antiparallel sheets, joined by loops, and the detections a good tracer
// would give for it - one point file per detected helix and one stick file
// holding the points of every detected strand.
//
// The elements stand in columns 10 angstrom apart on an 8 x 8 grid, in two
// layers 50 angstrom high, their axes along z (helices tilted a little), so
// that neighbours sit about as close as in a real protein and each true
// element is compared with a handful of traces rather than with all of them.
// The chain runs through the grid row by row, back and forth, each element
// starting at the end where the one before it stopped; a sheet takes three
// cells of a row, its strands 4.8 angstrom apart.
//
// The detections follow the true axes with a little noise; some are shifted
// sideways, cut short, lengthened or listed backwards, a few true elements
// are left out and a few traces lie where there is nothing, so that every
// branch of the matching is taken. A fixed seed makes the same bytes every
// time.
//
// Layout of a case folder:
//   true.pdb                   the true structure
//   helix1.pdb .. helix90.pdb  detected helices, one point file each
//   sticks.pdb                 detected strands, one after the other
//   output/                    where the run writes its axis files
// so a run is: sseval DIR/true DIR/helix1 DIR/sticks DIR/report.csv
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "axes/PointFiles.h"
#include "sseval/Axis.h"

using namespace sseval;

namespace large_case {

struct Options {
    int residues = 3000; // chain length aimed at; loops take up what the elements leave
    int layers = 2;
    int rows = 8; // cells per layer: rows x columns
    int columns = 8;
    int helicesPerLayer = 45;
    int sheetsPerLayer = 5;
    int strandsPerSheet = 6;
    double cell = 10.0;        // distance between neighbouring columns, angstrom
    double layerHeight = 50.0; // angstrom
    int minHelix = 10;         // residues
    int maxHelix = 25;
    int minStrand = 5;
    int maxStrand = 10;
    // Bent helices: on the left or right face of the grid, their arms
    // pointing out of it.
    int bentHelices = 2;
    int bentLength = 14; // residues before the bend
    int bentArm = 10;    // residues after it
    double bend = 110.0; // degrees the axis turns through
    // Detections.
    int missingHelices = 5; // true helices without a point file
    int falseHelices = 4;   // point files along no true helix
    int missingStrands = 3; // true strands left out of the stick file
    int falseStrands = 2;   // stick pieces along no true strand
    std::uint32_t seed = 20261215u;
};

// The paths of a case written into dir.
struct Paths {
    std::string dir; // without a trailing separator

    std::string trueArg() const { return dir + "/true"; }
    std::string helixArg() const { return dir + "/helix1"; }
    std::string stickArg() const { return dir + "/sticks"; }
    std::string reportPath() const { return dir + "/report.csv"; }
    std::string helixPath(int n) const { return dir + "/helix" + std::to_string(n) + ".pdb"; }
    // The command line of one run, program name first.
    std::vector<std::string> runArgs() const
    {
        return {"sseval", trueArg(), helixArg(), stickArg(), reportPath()};
    }
};

// What was written.
struct Summary {
    Paths paths;
    int residues = 0;
    int atoms = 0;
    int helices = 0;
    int strands = 0;
    int sheets = 0;
    int helixFiles = 0;      // point files written, false ones included
    int bentHelices = 0;     // true helices with a bend
    int splitHelices = 0;    // bent helices detected as two pieces, one file each
    int helixPoints = 0;     // points in all of them
    int shiftedHelices = 0;  // detections moved sideways
    int cutHelices = 0;      // detections shorter than their helix
    int longerHelices = 0;   // detections running past an end of their helix
    int reversedHelices = 0; // detections listed from the helix's end to its start
    int missingHelices = 0;
    int falseHelices = 0;
    int stickPieces = 0; // pieces in the stick file, false ones included
    int stickPoints = 0;
    int missingStrands = 0;
    int falseStrands = 0;
};

// Fixed-seed random numbers from the raw engine output only, so that the
// case does not depend on how a library maps it onto distributions.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : engine_(seed)
    {
    }
    double unit() { return static_cast<double>(engine_()) * (1.0 / 4294967296.0); } // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int integer(int lo, int hi) // lo..hi inclusive
    {
        return lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    bool chance(double p) { return unit() < p; }
    template <typename T>
    void shuffle(std::vector<T>& v)
    {
        for (std::size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[static_cast<std::size_t>(integer(0, static_cast<int>(i) - 1))]);
    }

private:
    std::mt19937 engine_;
};

inline Coordinate cross(const Coordinate& a, const Coordinate& b)
{
    return Coordinate(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline Coordinate unitVector(const Coordinate& v)
{
    const double n = std::sqrt(dot(v, v));
    return n > 0.0 ? v * (1.0 / n) : Coordinate(1.0, 0.0, 0.0);
}

// Some unit vector at right angles to the unit vector d.
inline Coordinate perpendicular(const Coordinate& d)
{
    const Coordinate ref = std::fabs(d.x) < 0.9 ? Coordinate(1.0, 0.0, 0.0) : Coordinate(0.0, 1.0, 0.0);
    return unitVector(cross(d, ref));
}

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Atom {
    const char* name; // four columns, as in the file
    Coordinate at;
};

struct Residue {
    const char* name;
    char ss = 'L';           // 'H', 'S' or 'L'
    std::vector<Atom> atoms; // N, CA, C, O, then CB unless a glycine
    void add(const char* atom, const Coordinate& at) { atoms.push_back(Atom{atom, at}); }
    Coordinate ca() const { return atoms[1].at; }
};

// One helix or strand: where it stands and which residues it holds.
struct Element {
    bool helix = true;
    int length = 0;       // residues
    Coordinate centre;    // of its axis
    Coordinate direction; // unit, from its first residue to its last
    Coordinate across;    // unit, at right angles: the sheet's in-plane direction for a strand
    double phase = 0.0;   // helix: angle of the first CA about the axis
    int sheet = -1;       // strand: sheet index and place in it
    int place = 0;
    int first = 0; // index of its first residue in the chain
    // A bent helix goes on past its end for arm more residues, turned
    // through a large angle towards armDirection (unit).
    int arm = 0;
    Coordinate armDirection;
    int residues() const { return length + arm; }
    double rise() const { return helix ? 1.5 : 3.3; }
    double axisLength() const { return (length - 1) * rise(); }
    Coordinate start() const { return centre - direction * (axisLength() * 0.5); }
    Coordinate end() const { return centre + direction * (axisLength() * 0.5); }
    Coordinate armEnd() const { return end() + armDirection * (arm * rise()); }
    // Direction in which the chain leaves its last residue.
    Coordinate outward() const { return arm > 0 ? armDirection : direction; }
};

// Ideal alpha helix: the atoms of each residue at a fixed radius, angle and
// height about the axis relative to its CA (2.3 angstrom out, 100 degrees and
// 1.5 angstrom per residue).
inline void helixResidues(const Element& e, Random& random, std::vector<Residue>& chain)
{
    static const char* const names[] = {"ALA", "LEU", "GLU", "LYS", "ALA", "LEU", "GLN", "ARG", "MET", "GLY"};
    for (int i = 0; i < e.residues(); ++i) {
        // Along the axis, or along the arm once past the end; the angle about
        // the axis goes on turning through the bend.
        const bool onArm = i >= e.length;
        const Coordinate d = onArm ? e.armDirection : e.direction;
        const Coordinate base = onArm ? e.end() + e.armDirection * (1.5 * (i - e.length + 1))
                                      : e.start() + e.direction * (1.5 * i);
        const Coordinate u = perpendicular(d);
        const Coordinate v = cross(d, u);
        const double phi = e.phase + i * 100.0 * kDegree;
        const auto at = [&](double radius, double angle, double height) {
            return base + d * height + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
        };
        Residue r;
        r.name = names[random.integer(0, 9)];
        r.ss = 'H';
        r.add(" N  ", at(1.55, phi - 28.0 * kDegree, -0.90));
        r.add(" CA ", at(2.30, phi, 0.0));
        r.add(" C  ", at(1.65, phi + 28.0 * kDegree, 0.85));
        r.add(" O  ", at(1.85, phi + 38.0 * kDegree, 2.00));
        if (std::string(r.name) != "GLY")
            r.add(" CB ", at(3.30, phi - 22.0 * kDegree, -0.70));
        chain.push_back(r);
    }
}

// Extended strand: CA atoms 3.3 angstrom apart along the axis, pleated
// 0.9 angstrom to either side of the sheet, carbonyls in the sheet's plane
// pointing to the neighbouring strands by turns.
inline void strandResidues(const Element& e, Random& random, std::vector<Residue>& chain)
{
    static const char* const names[] = {"VAL", "ILE", "THR", "TYR", "PHE", "VAL", "SER", "LEU"};
    const Coordinate normal = unitVector(cross(e.direction, e.across));
    for (int i = 0; i < e.length; ++i) {
        const double s = i % 2 == 0 ? 1.0 : -1.0;
        const Coordinate p = e.start() + e.direction * (3.3 * i);
        const Coordinate ca = p + normal * (0.9 * s);
        const Coordinate c = ca + e.direction * 1.25 - normal * (0.55 * s);
        Residue r;
        r.name = names[random.integer(0, 7)];
        r.ss = 'S';
        r.add(" N  ", ca - e.direction * 1.25 - normal * (0.55 * s));
        r.add(" CA ", ca);
        r.add(" C  ", c);
        r.add(" O  ", c + e.across * (1.23 * s));
        r.add(" CB ", ca + normal * (1.5 * s));
        chain.push_back(r);
    }
}

// n loop residues between the CA atoms a and b (neither included), along a
// bow that leaves a in direction out and is about 3.5 angstrom per residue long.
inline void loopResidues(const Coordinate& a, const Coordinate& b, const Coordinate& out, int n,
                         Random& random, std::vector<Residue>& chain)
{
    static const char* const names[] = {"GLY", "SER", "ASN", "ASP", "PRO", "GLY", "THR", "LYS"};
    const Coordinate chord = b - a;
    const double D = std::sqrt(dot(chord, chord));
    Coordinate bow = out - unitVector(chord) * dot(out, unitVector(chord));
    bow = dot(bow, bow) > 1e-6 ? unitVector(bow) : perpendicular(unitVector(chord));
    const double S = 3.5 * (n + 1);
    const double h = S > D ? std::sqrt(S * S - D * D) * 0.5 : 0.0;
    const Coordinate control = midpoint(a, b) + bow * (2.0 * h);
    const auto curve = [&](double t) {
        return a * ((1 - t) * (1 - t)) + control * (2 * t * (1 - t)) + b * (t * t);
    };
    for (int j = 1; j <= n; ++j) {
        const double t = static_cast<double>(j) / (n + 1);
        const Coordinate ca = curve(t);
        const Coordinate tangent = unitVector(curve(t + 0.01) - curve(t - 0.01));
        const Coordinate side = unitVector(cross(tangent, bow));
        Residue r;
        r.name = names[random.integer(0, 7)];
        r.add(" N  ", ca - tangent * 1.2 + side * 0.6);
        r.add(" CA ", ca);
        r.add(" C  ", ca + tangent * 1.2 + side * 0.6);
        r.add(" O  ", ca + tangent * 1.2 + side * 1.8);
        if (std::string(r.name) != "GLY")
            r.add(" CB ", ca - side * 1.5);
        chain.push_back(r);
    }
}

// The least number of loop residues that can bridge a gap of D angstrom.
inline int loopMinimum(double D)
{
    return std::max(2, static_cast<int>(std::ceil(D / 3.6)) - 1);
}

// Lays the elements out on the grid in chain order (see the top of this file).
inline std::vector<Element> layOut(const Options& o, Random& random)
{
    const int cells = o.rows * o.columns;
    const int empty = cells - o.helicesPerLayer - 3 * o.sheetsPerLayer;
    if (empty < 0 || o.sheetsPerLayer > o.rows || o.columns < 3)
        throw std::runtime_error("the layers are too small for their elements");

    std::vector<Element> elements;
    int row = 0; // rows walked so far, over all layers: sets the walking direction
    for (int layer = 0; layer < o.layers; ++layer) {
        // What each cell holds: 'H' a helix, 'S' a third of a sheet, '.' nothing.
        std::vector<std::string> plan(static_cast<std::size_t>(o.rows),
                                      std::string(static_cast<std::size_t>(o.columns), 'H'));
        std::vector<int> rowOrder(static_cast<std::size_t>(o.rows));
        for (int r = 0; r < o.rows; ++r)
            rowOrder[static_cast<std::size_t>(r)] = r;
        random.shuffle(rowOrder);
        for (int k = 0; k < o.sheetsPerLayer; ++k) {
            const int at = random.integer(0, o.columns - 3);
            plan[static_cast<std::size_t>(rowOrder[static_cast<std::size_t>(k)])].replace(
                static_cast<std::size_t>(at), 3, "SSS");
        }
        for (int k = 0; k < empty;) {
            std::string& line = plan[static_cast<std::size_t>(random.integer(0, o.rows - 1))];
            char& c = line[static_cast<std::size_t>(random.integer(0, o.columns - 1))];
            if (c == 'H') {
                c = '.';
                ++k;
            }
        }

        const double zc = layer * o.layerHeight + o.layerHeight * 0.5;
        std::vector<Element> inLayer;
        for (int rr = 0; rr < o.rows; ++rr, ++row) {
            const int r = layer % 2 == 0 ? rr : o.rows - 1 - rr;
            const bool forward = row % 2 == 0;
            const Coordinate walk(forward ? 1.0 : -1.0, 0.0, 0.0);
            for (int cc = 0; cc < o.columns; ++cc) {
                const int c = forward ? cc : o.columns - 1 - cc;
                const char what = plan[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                const Coordinate cell(c * o.cell, r * o.cell, zc);
                if (what == 'H') {
                    Element e;
                    e.helix = true;
                    e.length = random.integer(o.minHelix, o.maxHelix);
                    e.centre = cell +
                        Coordinate(random.uniform(-1.2, 1.2), random.uniform(-1.2, 1.2),
                                   random.uniform(-4.0, 4.0));
                    const double tilt = random.uniform(0.0, 12.0) * kDegree;
                    const double azimuth = random.uniform(0.0, 360.0) * kDegree;
                    e.direction = Coordinate(std::sin(tilt) * std::cos(azimuth),
                                             std::sin(tilt) * std::sin(azimuth), std::cos(tilt));
                    e.phase = random.uniform(0.0, 360.0) * kDegree;
                    inLayer.push_back(e);
                } else if (what == 'S') {
                    // The first of its three cells in walking order: the whole sheet.
                    const int sheet =
                        static_cast<int>(std::count_if(elements.begin(), elements.end(),
                                                       [](const Element& x) { return !x.helix; }) +
                                         std::count_if(inLayer.begin(), inLayer.end(),
                                                       [](const Element& x) { return !x.helix; })) /
                        o.strandsPerSheet;
                    const double lift = random.uniform(-2.0, 2.0);
                    const double spread = 4.8 * (o.strandsPerSheet - 1);
                    for (int k = 0; k < o.strandsPerSheet; ++k) {
                        Element e;
                        e.helix = false;
                        e.length = random.integer(o.minStrand, o.maxStrand);
                        e.centre = cell + walk * (o.cell - spread * 0.5 + 4.8 * k) +
                            Coordinate(0.0, 0.0, lift + random.uniform(-1.5, 1.5));
                        e.direction = Coordinate(0.0, 0.0, 1.0);
                        e.across = walk;
                        e.sheet = sheet;
                        e.place = k;
                        inLayer.push_back(e);
                    }
                    cc += 2;
                }
            }
        }
        // Neighbours in the chain run opposite ways; the last element of a
        // layer runs up and the first of the next one starts from below it.
        const int n = static_cast<int>(inLayer.size());
        for (int k = 0; k < n; ++k) {
            const bool up = layer == 0 ? (n - 1 - k) % 2 == 0 : k % 2 == 0;
            if (!up)
                inLayer[static_cast<std::size_t>(k)].direction =
                    -inLayer[static_cast<std::size_t>(k)].direction;
        }
        elements.insert(elements.end(), inLayer.begin(), inLayer.end());
    }

    // Bent helices, neither first nor last in the chain.
    std::vector<std::size_t> faces;
    const double right = (o.columns - 1) * o.cell;
    for (std::size_t k = 1; k + 1 < elements.size(); ++k) {
        const Element& e = elements[k];
        if (e.helix && (e.centre.x < o.cell * 0.5 || e.centre.x > right - o.cell * 0.5))
            faces.push_back(k);
    }
    random.shuffle(faces);
    for (int b = 0; b < o.bentHelices && b < static_cast<int>(faces.size()); ++b) {
        Element& e = elements[faces[static_cast<std::size_t>(b)]];
        const Coordinate away(e.centre.x < o.cell * 0.5 ? -1.0 : 1.0, 0.0, 0.0);
        const Coordinate h = unitVector(away - e.direction * dot(away, e.direction));
        e.length = o.bentLength;
        e.arm = o.bentArm;
        e.armDirection = e.direction * std::cos(o.bend * kDegree) + h * std::sin(o.bend * kDegree);
    }
    return elements;
}

// Builds the chain: a short tail, the elements with their loops, a short tail.
inline std::vector<Residue> buildChain(const Options& o, std::vector<Element>& elements, Random& random)
{
    std::vector<std::vector<Residue>> own(elements.size());
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (elements[k].helix)
            helixResidues(elements[k], random, own[k]);
        else
            strandResidues(elements[k], random, own[k]);
    }

    // Loop lengths: each at least what bridges its gap, the rest of the
    // residues spread over the loops at random, at most 10 more per loop.
    const int tail = 2;
    std::vector<int> loop(elements.size() > 0 ? elements.size() - 1 : 0);
    int used = 2 * tail;
    for (const auto& r : own)
        used += static_cast<int>(r.size());
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const double D = distance(own[k].back().ca(), own[k + 1].front().ca());
        loop[k] = loopMinimum(D);
        used += loop[k];
    }
    std::vector<int> extra(loop.size(), 0);
    for (int left = o.residues - used; left > 0 && !loop.empty();) {
        const std::size_t k = static_cast<std::size_t>(random.integer(0, static_cast<int>(loop.size()) - 1));
        if (extra[k] < 10) {
            ++extra[k];
            --left;
        } else if (std::all_of(extra.begin(), extra.end(), [](int e) { return e >= 10; })) {
            break;
        }
    }

    std::vector<Residue> chain;
    // Tail residues 3.6 angstrom apart going away from an end of the chain,
    // nearest first.
    const auto tailResidues = [&](const Coordinate& from, const Coordinate& away) {
        const Coordinate side = perpendicular(away);
        for (int j = 1; j <= tail; ++j) {
            const Coordinate ca = from + away * (3.6 * j) + side * (0.8 * (j % 2));
            Residue r;
            r.name = "SER";
            r.add(" N  ", ca - away * 1.2 + side * 0.6);
            r.add(" CA ", ca);
            r.add(" C  ", ca + away * 1.2 + side * 0.6);
            r.add(" O  ", ca + away * 1.2 + side * 1.8);
            r.add(" CB ", ca - side * 1.5);
            chain.push_back(r);
        }
    };
    if (!elements.empty()) {
        tailResidues(own[0].front().ca(), -elements[0].direction);
        std::reverse(chain.begin(), chain.end());
    }
    for (std::size_t k = 0; k < elements.size(); ++k) {
        elements[k].first = static_cast<int>(chain.size());
        chain.insert(chain.end(), own[k].begin(), own[k].end());
        if (k < loop.size())
            loopResidues(own[k].back().ca(), own[k + 1].front().ca(), elements[k].outward(),
                         loop[k] + extra[k], random, chain);
    }
    if (!elements.empty())
        tailResidues(own.back().back().ca(), elements.back().outward());
    return chain;
}

// A record padded with blanks to 80 columns, as PDB files have them.
inline std::string to80(std::string line)
{
    line.resize(80, ' ');
    return line;
}

// Sheet identifiers: A, B, ... Z, then A1, B1, ...
inline std::string sheetName(int sheet)
{
    return std::string(1, static_cast<char>('A' + sheet % 26)) +
        (sheet >= 26 ? std::to_string(sheet / 26) : "");
}

// The PDB file: HELIX and SHEET records, then the atoms, residues numbered
// from 1 in chain A.
inline int writeStructure(const std::string& path, const std::vector<Residue>& chain,
                          const std::vector<Element>& elements, const Options& o)
{
    std::ofstream file(path);
    char line[128];
    file << to80("HEADER    SYNTHETIC PROTEIN FOR WHOLE-RUN TIMING") << '\n';
    file << to80("REMARK   1 WRITTEN BY LARGE_CASE: IDEAL HELICES AND STRANDS ON A GRID") << '\n';
    int serial = 0;
    for (const Element& e : elements) {
        if (!e.helix)
            continue;
        ++serial;
        const Residue& a = chain[static_cast<std::size_t>(e.first)];
        const Residue& b = chain[static_cast<std::size_t>(e.first + e.residues() - 1)];
        std::snprintf(line, sizeof line, "HELIX  %3d %3d %3s A %4d  %3s A %4d  1%30s %5d", serial, serial,
                      a.name, e.first + 1, b.name, e.first + e.residues(), "", e.residues());
        file << to80(line) << '\n';
    }
    for (const Element& e : elements) {
        if (e.helix)
            continue;
        const Residue& a = chain[static_cast<std::size_t>(e.first)];
        const Residue& b = chain[static_cast<std::size_t>(e.first + e.length - 1)];
        std::snprintf(line, sizeof line, "SHEET  %3d %3s%2d %3s A%4d  %3s A%4d %2d", e.place + 1,
                      sheetName(e.sheet).c_str(), o.strandsPerSheet, a.name, e.first + 1, b.name,
                      e.first + e.length, e.place == 0 ? 0 : -1);
        std::string text = line;
        if (e.place > 0) {
            // Registration: the middle residue of this strand with the
            // residue of the strand before that lies across from it.
            const Element* before = nullptr;
            for (const Element& x : elements)
                if (!x.helix && x.sheet == e.sheet && x.place == e.place - 1)
                    before = &x;
            const int here = e.first + e.length / 2;
            const int there = before->first + before->length / 2;
            std::snprintf(line, sizeof line, "  O  %3s A%4d   N  %3s A%4d",
                          chain[static_cast<std::size_t>(here)].name, here + 1,
                          chain[static_cast<std::size_t>(there)].name, there + 1);
            text += line;
        }
        file << to80(text) << '\n';
    }
    int atoms = 0;
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (const Atom& atom : chain[i].atoms) {
            ++atoms;
            std::snprintf(line, sizeof line,
                          "ATOM  %5d %4s %3s A%4d    %8.3f%8.3f%8.3f  1.00 20.00           %c", atoms,
                          atom.name, chain[i].name, static_cast<int>(i) + 1, atom.at.x, atom.at.y, atom.at.z,
                          atom.name[1]);
            file << to80(line) << '\n';
        }
    std::snprintf(line, sizeof line, "TER   %5d      %3s A%4d", atoms + 1, chain.back().name,
                  static_cast<int>(chain.size()));
    file << to80(line) << '\n' << to80("END") << '\n';
    if (!file.good())
        throw std::runtime_error("cannot write " + path);
    return atoms;
}

// Points every step angstrom from a to b, both ends included, each moved by
// up to noise angstrom along each axis.
inline Axis pointsAlong(const Coordinate& a, const Coordinate& b, double step, double noise, Random& random)
{
    const double L = distance(a, b);
    const int n = std::max(1, static_cast<int>(std::lround(L / step)));
    Axis points;
    for (int k = 0; k <= n; ++k) {
        const Coordinate p = a + (b - a) * (static_cast<double>(k) / n);
        points.emplace_back(p.x + random.uniform(-noise, noise), p.y + random.uniform(-noise, noise),
                            p.z + random.uniform(-noise, noise));
    }
    return points;
}

// A detection of element e: its axis from start to end, changed as the
// kind says. Kinds: 'p' plain, 's' shifted sideways, 'c' cut short, 'l'
// longer than the element, 'b' shifted and cut.
inline Axis detect(const Element& e, char kind, double step, double noise, Random& random, Summary& s)
{
    Coordinate a = e.start();
    Coordinate b = e.end();
    const double L = e.axisLength();
    if (kind == 's' || kind == 'b') {
        const Coordinate side = perpendicular(e.direction);
        const Coordinate other = cross(e.direction, side);
        const double angle = random.uniform(0.0, 360.0) * kDegree;
        const double by = e.helix ? random.uniform(0.5, 2.0) : random.uniform(0.5, 1.5);
        const Coordinate shift = (side * std::cos(angle) + other * std::sin(angle)) * by;
        a = a + shift;
        b = b + shift;
        if (e.helix)
            ++s.shiftedHelices;
    }
    if (kind == 'c' || kind == 'b') {
        const double front = random.chance(0.6) ? random.uniform(0.15, 0.35) : 0.0;
        const double back = front == 0.0 || random.chance(0.4) ? random.uniform(0.15, 0.3) : 0.0;
        const Coordinate d = e.direction * L;
        const Coordinate a0 = a;
        a = a0 + d * front;
        b = a0 + d * (1.0 - back);
        if (e.helix)
            ++s.cutHelices;
    }
    if (kind == 'l') {
        const double more = random.uniform(3.0, 6.0);
        if (random.chance(0.5))
            a = a - e.direction * more;
        else
            b = b + e.direction * more;
        if (e.helix)
            ++s.longerHelices;
    }
    Axis points = pointsAlong(a, b, step, noise, random);
    if (random.chance(0.15)) {
        std::reverse(points.begin(), points.end());
        if (e.helix)
            ++s.reversedHelices;
    }
    return points;
}

// A trace where there is no element: length angstrom centred on centre.
inline Axis falseTrace(const Coordinate& centre, const Coordinate& direction, double length, double step,
                       double noise, Random& random)
{
    const Coordinate half = unitVector(direction) * (length * 0.5);
    return pointsAlong(centre - half, centre + half, step, noise, random);
}

// One point line with x, y and z in columns 31-38, 39-46 and 47-54, as in
// the PDB format: the columns the stick reader cuts its numbers from.
inline std::string stickLine(int serial, const Coordinate& c)
{
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d  H   HOH E%4d    %8.3f%8.3f%8.3f  1.00  0.00           H",
                  serial, serial % 10000, c.x, c.y, c.z);
    return line;
}

// The kinds of the detections of the elements: 'm' missing, the rest as in
// detect(), in proportions that keep every kind present. Bent helices are
// left plain.
inline std::vector<char> detectionKinds(const std::vector<const Element*>& elements, int missing,
                                        bool helices, Random& random)
{
    const int n = static_cast<int>(elements.size());
    std::vector<char> kinds(static_cast<std::size_t>(n), 'p');
    std::vector<int> order;
    for (int k = 0; k < n; ++k)
        if (elements[static_cast<std::size_t>(k)]->arm == 0)
            order.push_back(k);
    random.shuffle(order);
    const int shifted = n / 6;
    const int cut = n / 7;
    const int longer = helices ? n / 15 : n / 20;
    const int both = n / 20;
    int k = 0;
    const auto mark = [&](int count, char kind) {
        for (int j = 0; j < count && k < static_cast<int>(order.size()); ++j, ++k)
            kinds[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = kind;
    };
    mark(missing, 'm');
    mark(shifted, 's');
    mark(cut, 'c');
    mark(longer, 'l');
    mark(both, 'b');
    return kinds;
}

// Writes the case into dir (created when missing).
inline Summary writeCase(const std::string& dir, const Options& o = Options())
{
    namespace fs = std::filesystem;
    Summary s;
    s.paths.dir = dir;
    const Paths& paths = s.paths;
    fs::create_directories(dir);
    Random random(o.seed);

    std::vector<Element> elements = layOut(o, random);
    const std::vector<Residue> chain = buildChain(o, elements, random);
    s.residues = static_cast<int>(chain.size());
    if (s.residues > 9999)
        throw std::runtime_error("too many residues for four-column residue numbers");
    s.atoms = writeStructure(paths.trueArg() + ".pdb", chain, elements, o);

    std::vector<const Element*> helices, strands;
    for (const Element& e : elements)
        (e.helix ? helices : strands).push_back(&e);
    s.helices = static_cast<int>(helices.size());
    s.strands = static_cast<int>(strands.size());
    s.sheets = s.strands / o.strandsPerSheet;

    // Empty cells and the gap between the layers: where the false traces go.
    std::vector<Coordinate> emptyCells;
    {
        // A cell is empty when no element's centre lies within 4 angstrom of
        // its column in x and y, in its layer.
        for (int layer = 0; layer < o.layers; ++layer)
            for (int r = 0; r < o.rows; ++r)
                for (int c = 0; c < o.columns; ++c) {
                    const Coordinate cell(c * o.cell, r * o.cell,
                                          layer * o.layerHeight + o.layerHeight * 0.5);
                    bool taken = false;
                    for (const Element& e : elements) {
                        const double dx = e.centre.x - cell.x, dy = e.centre.y - cell.y,
                                     dz = e.centre.z - cell.z;
                        taken = taken || (dx * dx + dy * dy < 16.0 && std::fabs(dz) < o.layerHeight * 0.5);
                    }
                    if (!taken)
                        emptyCells.push_back(cell);
                }
        if (emptyCells.size() < static_cast<std::size_t>(o.falseHelices + o.falseStrands))
            throw std::runtime_error("too few empty cells for the false traces");
        random.shuffle(emptyCells);
    }
    const Coordinate up(0.0, 0.0, 1.0);
    const double gapZ = o.layerHeight; // between layer 0 and layer 1

    // Detected helices: along the true helices in chain order, the false
    // ones slipped in between at random places.
    std::vector<char> helixKinds = detectionKinds(helices, o.missingHelices, true, random);
    std::vector<Axis> helixFiles;
    for (int k = 0; k < s.helices; ++k) {
        const Element& e = *helices[static_cast<std::size_t>(k)];
        if (e.arm > 0) {
            // Bent helices are all detected: by turns along axis and arm in
            // one piece, and in two pieces that meet at the bend.
            ++s.bentHelices;
            Axis whole = pointsAlong(e.start(), e.end(), 1.5, 0.25, random);
            const Axis arm = pointsAlong(e.end() + e.armDirection * 1.5, e.armEnd(), 1.5, 0.25, random);
            if (s.bentHelices % 2 == 1) {
                whole.insert(whole.end(), arm.begin(), arm.end());
                helixFiles.push_back(whole);
            } else {
                helixFiles.push_back(whole);
                helixFiles.push_back(arm);
                ++s.splitHelices;
            }
            continue;
        }
        if (helixKinds[static_cast<std::size_t>(k)] == 'm') {
            ++s.missingHelices;
            continue;
        }
        helixFiles.push_back(detect(*helices[static_cast<std::size_t>(k)],
                                    helixKinds[static_cast<std::size_t>(k)], 1.5, 0.25, random, s));
    }
    for (int f = 0; f < o.falseHelices; ++f) {
        Axis trace;
        if (f % 3 == 0) {
            // Beside a true helix, 3.5 to 4.5 angstrom off its axis: the two
            // traces compete for it.
            const Element& e = *helices[static_cast<std::size_t>(random.integer(0, s.helices - 1))];
            const Coordinate off = perpendicular(e.direction) * random.uniform(3.5, 4.5);
            trace = falseTrace(e.centre + off, e.direction, e.axisLength() * random.uniform(0.5, 0.8), 1.5,
                               0.25, random);
        } else if (f % 3 == 1) {
            trace = falseTrace(emptyCells[static_cast<std::size_t>(f)], up, random.uniform(15.0, 30.0), 1.5,
                               0.25, random);
        } else {
            // Lying across the gap between the layers.
            const double angle = random.uniform(0.0, 360.0) * kDegree;
            const Coordinate at(random.uniform(10.0, (o.columns - 2) * o.cell),
                                random.uniform(10.0, (o.rows - 2) * o.cell), gapZ);
            trace = falseTrace(at, Coordinate(std::cos(angle), std::sin(angle), 0.0),
                               random.uniform(15.0, 25.0), 1.5, 0.25, random);
        }
        const int where = random.integer(0, static_cast<int>(helixFiles.size()));
        helixFiles.insert(helixFiles.begin() + where, trace);
        ++s.falseHelices;
    }
    for (std::size_t k = 0; k < helixFiles.size(); ++k) {
        const std::string path = paths.helixPath(static_cast<int>(k) + 1);
        if (!writeHOHPoints(helixFiles[k], path))
            throw std::runtime_error("cannot write " + path);
        s.helixPoints += static_cast<int>(helixFiles[k].size());
    }
    s.helixFiles = static_cast<int>(helixFiles.size());

    // Detected strands: points 1 angstrom apart, in chain order with the
    // false ones slipped in; consecutive pieces more than 1.5 angstrom
    // apart, so the run cuts the file into one sheet file per piece.
    const std::vector<char> strandKinds = detectionKinds(strands, o.missingStrands, false, random);
    std::vector<Axis> pieces;
    for (int k = 0; k < s.strands; ++k) {
        if (strandKinds[static_cast<std::size_t>(k)] == 'm') {
            ++s.missingStrands;
            continue;
        }
        pieces.push_back(detect(*strands[static_cast<std::size_t>(k)],
                                strandKinds[static_cast<std::size_t>(k)], 1.0, 0.1, random, s));
    }
    for (int f = 0; f < o.falseStrands; ++f) {
        Axis trace;
        if (f % 2 == 0) {
            trace = falseTrace(emptyCells[static_cast<std::size_t>(o.falseHelices + f)], up,
                               random.uniform(12.0, 20.0), 1.0, 0.1, random);
        } else {
            const double angle = random.uniform(0.0, 360.0) * kDegree;
            const Coordinate at(random.uniform(10.0, (o.columns - 2) * o.cell),
                                random.uniform(10.0, (o.rows - 2) * o.cell), gapZ);
            trace = falseTrace(at, Coordinate(std::cos(angle), std::sin(angle), 0.0),
                               random.uniform(12.0, 20.0), 1.0, 0.1, random);
        }
        const int where = random.integer(1, static_cast<int>(pieces.size()));
        pieces.insert(pieces.begin() + where, trace);
        ++s.falseStrands;
    }
    // A first piece of more than 20 points turns off the cutting's
    // per-point progress lines for the whole file: keep it shorter, so the
    // run prints them as it would for most stick files.
    if (!pieces.empty() && pieces.front().size() > 18)
        pieces.front().resize(18);
    std::ofstream sticks(paths.stickArg() + ".pdb");
    int serial = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].size() < 3)
            throw std::runtime_error("a stick piece of fewer than 3 points");
        if (k > 0 && distance(pieces[k - 1].back(), pieces[k].front()) <= 1.6)
            throw std::runtime_error("two stick pieces closer than the cut distance");
        for (std::size_t j = 0; j + 1 < pieces[k].size(); ++j)
            if (distance(pieces[k][j], pieces[k][j + 1]) >= 1.4)
                throw std::runtime_error("a stick piece with a gap");
        for (const Coordinate& p : pieces[k])
            sticks << stickLine(++serial, p) << '\n';
        sticks << "TER\n";
    }
    sticks << "END\n";
    if (!sticks.good())
        throw std::runtime_error("cannot write " + paths.stickArg() + ".pdb");
    s.stickPieces = static_cast<int>(pieces.size());
    s.stickPoints = serial;
    return s;
}

using bench_support::matchedRows;

} // namespace large_case
