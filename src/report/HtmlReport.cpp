/*
 * Builds the HTML report of a run as one self-contained string, with style and script inline, and
 * writes it in a single step. htmlReport puts the sections together: tables from the run's
 * summary, two projections of the whole structure, and a picture for each measured element. The
 * pictures share one path: an axis is thinned, projected on a Plane and turned into SVG path data,
 * while a Bounds gathers the extent that becomes the viewBox. Elements, their matches and their
 * summaries are parallel by index, as are detections and their trace summaries. thinned and
 * drawnAxis also serve the ChimeraX scene.
 */
#include "sseval/Outputs.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "common/AtomicFile.h"
#include "report/Drawing.h"
#include "report/Html.h"
#include "report/JsonResult.h"

namespace sseval {

std::vector<Coordinate> thinned(const Axis& axis)
{
    // Every tenth point counted from either end: the same points whichever
    // way the axis runs (the matching may have turned a trace round since
    // its file was written), both ends included.
    const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(1.0 / kStepSize)));
    const std::size_t n = axis.size();
    std::vector<Coordinate> points;
    // With a step of ten and 25 points, counting from the front picks 0, 10 and 20, and from the
    // back 24, 14 and 4. Reversing the axis picks the same six points, and a short axis still
    // keeps both its ends.
    for (std::size_t i = 0; i < n; ++i)
        if (i % every == 0 || (n - 1 - i) % every == 0)
            points.push_back(axis[i]);
    return points;
}

Axis drawnAxis(const RunResult& result, std::size_t t)
{
    const Axis& axis = result.detections[t].axis;
    // The flags may be fewer than the detections; a detection beyond their end is drawn as it is
    // stored. The axis is returned as a copy, so the result itself is never turned.
    const std::vector<char>& reversed = result.matching.endsReversed;
    if (t < reversed.size() && reversed[t])
        return Axis(axis.rbegin(), axis.rend());
    return axis;
}

namespace {

// A statistic or rate without a value is shown as N/A rather than as zero, which would read as a
// real figure.
std::string figure(const std::optional<double>& value, int decimals)
{
    return value ? fixed(*value, decimals) : "N/A";
}

// A measured figure that may not be a number.
std::string measured(double value, int decimals)
{
    return std::isfinite(value) ? fixed(value, decimals) : "N/A";
}

// A plane to draw on: a centre and two unit directions.
struct Plane {
    // The directions u and v must be of unit length and at right angles: x and y are then
    // distances in the units of the coordinates, and a drawing has the same scale both ways.
    Coordinate centre;
    Coordinate u, v;
    double x(const Coordinate& p) const { return dot(p - centre, u); }
    // SVG's y grows downwards, so the sign is turned to make v point up.
    double y(const Coordinate& p) const { return -dot(p - centre, v); } // up on the page
};

Coordinate unit(const Coordinate& c)
{
    // A vector of zero length has no direction; the x axis stands in for it, which avoids a
    // division by zero.
    const double n = length(c);
    return n > 0.0 ? c * (1.0 / n) : Coordinate(1, 0, 0);
}

// Any unit direction at right angles to u.
Coordinate perpendicular(const Coordinate& u)
{
    // The helper axis must not run nearly along u, or the subtraction below would leave almost
    // nothing to normalise. For u = (1, 0, 0) the y axis is taken. u itself must be a unit vector
    // for the projection to be right.
    const Coordinate other = std::fabs(u.x) < 0.9 ? Coordinate(1, 0, 0) : Coordinate(0, 1, 0);
    return unit(other - u * dot(other, u));
}

// Bounds of drawn points, for a viewBox.
struct Bounds {
    // The limits start inside out, so the first point added sets all four, and minX > maxX later
    // tells that no point was added.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    void add(double x, double y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    std::string viewBox(double margin, double minHalfHeight = 0.0) const
    {
        // Nothing was drawn: a fixed box is given, since the inverted limits would make a negative
        // width.
        if (minX > maxX)
            return "-10 -10 20 20";
        double y0 = minY, y1 = maxY;
        // A nearly flat drawing is given a least height about its middle, so that small offsets
        // are not blown up to fill the picture. With a minimum half height of 3, a range of 0 to 1
        // becomes -2.5 to 3.5.
        if (y1 - y0 < 2.0 * minHalfHeight) {
            const double mid = (y0 + y1) * 0.5;
            y0 = mid - minHalfHeight;
            y1 = mid + minHalfHeight;
        }
        // A viewBox is left, top, width, height. The margin is taken off the left and top, so the
        // width and height grow by twice the margin to leave the same space on the other sides.
        return fixed(minX - margin, 2) + " " + fixed(y0 - margin, 2) + " " + fixed(maxX - minX + 2 * margin, 2)
               + " " + fixed(y1 - y0 + 2 * margin, 2);
    }
};

// Besides returning the path, this widens bounds by each point drawn, so a viewBox must be asked
// for after the paths that share it. The first point is a move and the others are lines; an empty
// axis gives an empty string and leaves bounds alone.
std::string pathData(const Axis& axis, const Plane& plane, Bounds& bounds)
{
    std::string d;
    for (const Coordinate& p : thinned(axis)) {
        const double x = plane.x(p), y = plane.y(p);
        bounds.add(x, y);
        d += (d.empty() ? "M" : " L") + fixed(x, 2) + " " + fixed(y, 2);
    }
    return d;
}

// The names are CSS classes that kStyle gives colours to. A role with two words gets both: "true
// missed" takes the blue of true and the dashes of missed.
const char* roleClass(AxisRole role)
{
    switch (role) {
    case AxisRole::MatchedTrue: return "true";
    case AxisRole::MissedTrue: return "true missed";
    case AxisRole::KeptTrace: return "trace kept";
    case AxisRole::FalseTrace: return "trace false";
    }
    return "";
}

// One overview projection: every axis with its number at its middle.
std::string overview(const RunResult& run, const Plane& plane, const std::string& title)
{
    // Paths and labels are gathered apart and joined at the end, because SVG paints in document
    // order: the numbers then lie over every line and are not crossed by axes drawn later.
    std::string paths, labels;
    Bounds bounds;
    const auto draw = [&](const Axis& axis, AxisRole role, const std::string& label) {
        // An axis without points has no middle point to carry its label, and reading one below
        // would be out of range.
        if (axis.empty())
            return;
        paths += "<path class=\"axis " + std::string(roleClass(role)) + "\" d=\"" + pathData(axis, plane, bounds)
                 + "\"><title>" + htmlText(label) + "</title></path>\n";
        // The label sits at the middle point by index of the full axis, which need not be one of
        // the thinned points drawn.
        const Coordinate& mid = axis[axis.size() / 2];
        labels += "<text class=\"label " + std::string(roleClass(role)) + "\" x=\"" + fixed(plane.x(mid), 2)
                  + "\" y=\"" + fixed(plane.y(mid), 2) + "\">" + htmlText(label) + "</text>\n";
    };
    for (std::size_t i = 0; i < run.elements.size(); ++i) {
        const bool helix = run.elements[i].kind == ElementKind::Helix;
        draw(run.elements[i].wholeAxis(),
             run.matching.elements[i].measured ? AxisRole::MatchedTrue : AxisRole::MissedTrue,
             (helix ? "H" : "S") + std::to_string(i + 1));
    }
    // Detections come after the true axes, so where the two coincide the trace is painted on top.
    // Their labels count from 1, as in the tables.
    for (std::size_t t = 0; t < run.detections.size(); ++t)
        draw(drawnAxis(run, t), run.summary.traces[t].keptFor.empty() ? AxisRole::FalseTrace : AxisRole::KeptTrace,
             "t" + std::to_string(t + 1));
    // The viewBox is read here, after every draw call has widened bounds; read earlier it would
    // cut off axes drawn later.
    return "<figure class=\"overview\"><svg class=\"overview\" viewBox=\"" + bounds.viewBox(4.0)
           + "\" preserveAspectRatio=\"xMidYMid meet\">\n" + paths + labels + "</svg><figcaption>" + htmlText(title)
           + "</figcaption></figure>\n";
}

// The picture of one matched element in its own plane: its principal
// direction across, the direction of the trace's largest lateral offset up.
std::string elementPicture(const RunResult& run, std::size_t i)
{
    const TrueElement& element = run.elements[i];
    // This is the element's axis and not wholeAxis(), which the overview draws: for a bent element
    // the picture shows the part its figures were measured on, as the caption says.
    const Axis& p = element.axis;
    const ElementMatch& match = run.matching.elements[i];
    // The element must be a measured one, for its trace is dereferenced without a test; htmlReport
    // calls this for no others.
    const Axis q = drawnAxis(run, static_cast<std::size_t>(*match.trace));
    Coordinate centre, directions[3];
    principalDirections(p, centre, directions);
    // Fewer than two points define no direction, so the x axis is used and the picture still has a
    // valid plane.
    const Coordinate u = p.size() >= 2 ? directions[0] : Coordinate(1, 0, 0);
    Coordinate widest;
    // Starting below zero lets the first point of the trace be taken even when its offset is
    // exactly zero.
    double widestLength = -1.0;
    for (const Coordinate& point : q) {
        const Coordinate offset = point - centre;
        // Taking away the part of the offset along u leaves the part across the axis. The longest
        // of these over the whole trace becomes the upward direction, so the largest departure is
        // seen at its full size and not foreshortened.
        const Coordinate lateral = offset - u * dot(offset, u);
        if (length(lateral) > widestLength) {
            widestLength = length(lateral);
            widest = lateral;
        }
    }
    // If the trace lies on the element's line, or has no points, its widest offset gives no usable
    // direction, and any direction across the axis will do.
    const Plane plane{centre, u, widestLength > 1e-9 ? unit(widest) : perpendicular(u)};
    Bounds bounds;
    // Both paths must be made before the viewBox is read below, since each widens the same bounds.
    const std::string trueD = pathData(p, plane, bounds);
    const std::string traceD = pathData(q, plane, bounds);
    const bool helix = element.kind == ElementKind::Helix;
    const std::string name = (helix ? "Helix " : "Strand ") + std::to_string(i + 1) + " (" + element.residues() + ")";
    const std::string file = run.detections[static_cast<std::size_t>(*match.trace)].file.value_or("");
    return "<figure class=\"element\"><svg class=\"element\" viewBox=\"" + bounds.viewBox(1.5, 3.0)
           + "\" preserveAspectRatio=\"xMidYMid meet\">\n<path class=\"axis true\" d=\"" + trueD
           + "\"/>\n<path class=\"axis trace kept\" d=\"" + traceD + "\"/>\n</svg><figcaption><b>" + htmlText(name)
           + "</b> &#8594; trace " + std::to_string(*match.trace + 1) + "<br>lateral "
           + fixed(match.measurement.metrics.crossDisplacement, 2) + " &#8491;, longitudinal "
           + fixed(match.measurement.metrics.lengthDisplacement, 2) + " &#8491;, angle "
           + measured(match.measurement.angle, 1) + "&#176;<br><span class=\"file\">"
           + htmlText(file) + "</span>" + (element.bent ? "<br>bent: measured up to its first bend" : "")
           + "</figcaption></figure>\n";
}

std::string errorClass(double lateral)
{
    // A lateral error that is not finite gets the grey class of a missing row instead of falling
    // through the comparisons to "poor".
    if (!std::isfinite(lateral))
        return "missing";
    // Both limits belong to "fair": 0.99 is good, 1.0 and 2.5 are fair, 2.51 is poor. The
    // unrounded value is compared, so 0.999 is good though the table shows 1.00. The colour key in
    // htmlReport repeats these limits in words and must be changed along with them.
    return lateral < 1.0 ? "good" : lateral <= 2.5 ? "fair" : "poor";
}

std::string elementTable(const RunResult& run)
{
    std::string rows;
    for (std::size_t i = 0; i < run.summary.elements.size(); ++i) {
        const ElementSummary& e = run.summary.elements[i];
        const ElementMatch& match = run.matching.elements[i];
        const std::string number = std::to_string(e.number);
        const std::string kind = e.helix ? "helix" : "strand";
        const std::string residues = htmlText(e.residues);
        // A row without a trace still has all thirteen cells, because the sort script picks a cell
        // by its column number and a shorter row would have none there. The true length is known
        // without a trace, so it is given.
        if (!match.measured) {
            rows += "<tr class=\"missing\"><td>" + number + "</td><td>" + kind + "</td><td>" + residues
                    + "</td><td>N/A</td><td></td><td>" + fixed(match.trueAxisLength, 2)
                    + "</td><td>N/A</td><td>N/A</td><td>N/A</td><td>N/A</td><td>N/A</td><td>N/A</td><td>N/A</td></tr>\n";
            continue;
        }
        const AxisPairMetrics& m = match.measurement.metrics;
        // The trace index selects both the detection's file and its false positives, while i
        // selects the element; the number shown is the index plus one.
        const std::size_t t = static_cast<std::size_t>(*match.trace);
        const std::string file = run.detections[t].file.value_or("");
        const std::string cls = errorClass(m.crossDisplacement);
        rows += "<tr class=\"" + cls + "\"><td>" + number + "</td><td>" + kind + "</td><td>" + residues + "</td><td>"
                + std::to_string(*match.trace + 1) + "</td><td class=\"file\">" + htmlText(file) + "</td><td>"
                + fixed(m.lengthTrueAxis, 2) + "</td><td>" + fixed(m.lengthDetectedAxis, 2) + "</td><td>"
                + fixed(m.twoWayDistance, 2) + "</td><td class=\"lateral\">" + fixed(m.crossDisplacement, 2)
                + "</td><td>" + fixed(m.lengthDisplacement, 2) + "</td><td>" + fixed(m.lengthErrorProportion, 2)
                + "</td><td>" + measured(match.measurement.angle, 1) + "</td><td>" + std::to_string(run.matching.specificity.falsePositives[t]) + "</td></tr>\n";
    }
    return "<table class=\"sortable elements\"><thead><tr><th>#</th><th>kind</th><th>residues</th><th>trace</th>"
           "<th>trace file</th><th>true length</th><th>detected length</th><th>two-way distance</th>"
           "<th>lateral</th><th>longitudinal</th><th>length error</th><th>angle</th><th>false positives</th></tr></thead>"
           "<tbody>\n"
           + rows + "</tbody></table>\n";
}

std::string summaryTable(const RunSummary& s)
{
    std::string rows;
    // Just the label is escaped. The two values go in as they are, so callers must pass text that
    // is fit for markup, such as formatted numbers.
    const auto row = [&rows](const std::string& label, const std::string& helix, const std::string& strand) {
        rows += "<tr><th>" + htmlText(label) + "</th><td>" + helix + "</td><td>" + strand + "</td></tr>\n";
    };
    // Puts three figures in one cell, each of them N/A on its own when the class has no such
    // value; d sets the decimals of all three.
    const auto stat = [&](const std::string& label, const Statistics& h, const Statistics& e, int d) {
        row(label + " (mean / median / largest)",
            figure(h.mean, d) + " / " + figure(h.median, d) + " / " + figure(h.max, d),
            figure(e.mean, d) + " / " + figure(e.median, d) + " / " + figure(e.max, d));
    };
    const ClassSummary& h = s.helix;
    const ClassSummary& e = s.strand;
    // A class not scored (no detections of it given) has no rates: n/a.
    const auto rate = [](const ClassSummary& c, const std::optional<double>& value, int decimals) {
        // This tells "n/a", a class that was not scored at all, from the "N/A" of a scored class
        // whose rate cannot be formed.
        return c.scored ? figure(value, decimals) : std::string("n/a");
    };
    row("true elements", std::to_string(h.total), std::to_string(e.total));
    row("with an axis", std::to_string(h.withAxis), std::to_string(e.withAxis));
    row("matched to a trace", std::to_string(h.matched), std::to_string(e.matched));
    row("detection rate (matched / with an axis)", rate(h, h.detectionRate(), 3), rate(e, e.detectionRate(), 3));
    row("segment detection rate (half their residues predicted)", rate(h, h.segmentDetectionRate(), 3),
        rate(e, e.segmentDetectionRate(), 3));
    // The escaped bytes are the UTF-8 form of the angstrom letter. An entity would not work in a
    // label: row passes it through htmlText, which would turn its & into &amp; and show the
    // entity's source.
    stat("two-way distance, \xC3\x85", h.twoWayDistance, e.twoWayDistance, 2);
    stat("lateral error, \xC3\x85", h.crossDisplacement, e.crossDisplacement, 2);
    stat("longitudinal error, \xC3\x85", h.lengthDisplacement, e.lengthDisplacement, 2);
    stat("length error proportion", h.lengthErrorProportion, e.lengthErrorProportion, 3);
    stat("angle to the trace, degrees", h.angle, e.angle, 1);
    row("residue sensitivity", rate(h, h.residueSensitivity(), 3), rate(e, e.residueSensitivity(), 3));
    row("residue specificity", rate(h, h.residueSpecificity(), 3), rate(e, e.residueSpecificity(), 3));
    row("residue precision", rate(h, h.residuePrecision(), 3), rate(e, e.residuePrecision(), 3));
    row("residue F1", rate(h, h.residueF1(), 3), rate(e, e.residueF1(), 3));
    row("traces (of the detected helices / of the sticks)", std::to_string(h.traces), std::to_string(e.traces));
    row("false traces (kept for no element)", std::to_string(h.falseTraces), std::to_string(e.falseTraces));
    row("false trace length, \xC3\x85", fixed(h.falseTraceLength, 2), fixed(e.falseTraceLength, 2));
    // The row is left out when no trace of either class fell on a short element.
    if (s.tracesOnShortElements > 0)
        row("on a short element (not false)", std::to_string(h.tracesOnShortElements),
            std::to_string(e.tracesOnShortElements));
    return "<table class=\"summary\"><thead><tr><th></th><th>helix</th><th>strand</th></tr></thead><tbody>\n" + rows
           + "</tbody></table>\n<p>False traces (kept for no element): " + std::to_string(s.falseTraces)
           + ", total length " + fixed(s.falseTraceLength, 2) + " &#8491;. Specificity of Helix (the report's "
           + "figure): " + (s.helixSpecificityPercent ? fixed(*s.helixSpecificityPercent, 2) + "%" : "N/A")
           + ".</p>\n";
}

// The precision-recall curve of one map's voxels, the level it is cut at
// marked; styled in place, so that reports without map figures keep their
// style sheet.
std::string precisionRecallPlot(const ClassMapMetrics& m, const std::string& title)
{
    // The plot area runs from 10 to 95 in both directions, with precision turned over because y
    // grows downwards. A recall of 0.5 and a precision of 0.8 land at x 52.5 and y 27. The axis
    // lines and end marks drawn below use the same numbers.
    const auto x = [](double recall) { return fixed(10.0 + 85.0 * recall, 2); };
    const auto y = [](double precision) { return fixed(95.0 - 85.0 * precision, 2); };
    // Levels at which precision has no value are dropped, since they have no height in the plot;
    // the line joins their neighbours directly.
    std::vector<PrecisionRecallPoint> points;
    for (const PrecisionRecallPoint& p : m.curve)
        if (p.precision)
            points.push_back(p);
    // The line is drawn from left to right by recall. The sort is stable, so points of equal
    // recall stay in the order of the curve and the line comes out the same on each run.
    std::stable_sort(points.begin(), points.end(),
                     [](const PrecisionRecallPoint& a, const PrecisionRecallPoint& b) { return a.recall < b.recall; });
    std::string line;
    for (const PrecisionRecallPoint& p : points)
        line += (line.empty() ? "M" : " L") + x(p.recall) + " " + y(*p.precision);
    std::string svg = "<figure class=\"overview\" style=\"width:30%\"><svg viewBox=\"0 0 100 105\" "
                      "style=\"width:100%;height:auto;border:1px solid #ddd;background:#fff\">\n"
                      "<path d=\"M10 10 L10 95 L95 95\" style=\"fill:none;stroke:#888;stroke-width:0.4\"/>\n"
                      "<text x=\"52\" y=\"102\" style=\"font-size:4px;text-anchor:middle\">recall</text>\n"
                      "<text x=\"4\" y=\"52\" style=\"font-size:4px;text-anchor:middle\" "
                      "transform=\"rotate(-90 4 52)\">precision</text>\n"
                      "<text x=\"8\" y=\"12\" style=\"font-size:3px;text-anchor:end\">1</text>\n"
                      "<text x=\"95\" y=\"99\" style=\"font-size:3px;text-anchor:middle\">1</text>\n";
    if (!line.empty())
        svg += "<path d=\"" + line + "\" style=\"fill:none;stroke:#3060c0;stroke-width:0.8\"/>\n";
    // The mark comes after the line so that it is painted over it, and is omitted when the chosen
    // level has no precision.
    if (m.atLevel.precision)
        svg += "<circle cx=\"" + x(m.atLevel.recall) + "\" cy=\"" + y(*m.atLevel.precision)
               + "\" r=\"1.6\" style=\"fill:#d03030\"><title>level " + fixed(m.level, 3) + "</title></circle>\n";
    return svg + "</svg><figcaption>" + htmlText(title) + ": level " + fixed(m.level, 3) + " (red), average precision "
           + figure(m.averagePrecision, 3) + ", best F1 " + figure(m.bestF1, 3) + "</figcaption></figure>\n";
}

// The map figures: voxels per map with their curves, residues, segments.
std::string mapFiguresSection(const MapMetrics& m)
{
    std::string rows;
    const auto row = [&rows](const std::string& label, const std::string& helix, const std::string& strand) {
        rows += "<tr><th>" + htmlText(label) + "</th><td>" + helix + "</td><td>" + strand + "</td></tr>\n";
    };
    // The figure is passed as a function, not a value, so that a class's map figures are read only
    // if that map was given; otherwise its cell says N/A.
    const auto voxel = [&](const std::string& label, const auto& value) {
        row(label, m.helix ? value(*m.helix) : std::string("N/A"), m.strand ? value(*m.strand) : std::string("N/A"));
    };
    voxel("level (the map's units)", [](const ClassMapMetrics& c) { return fixed(c.level, 3); });
    voxel("voxel precision", [](const ClassMapMetrics& c) { return figure(c.voxels.precision(), 3); });
    voxel("voxel recall", [](const ClassMapMetrics& c) { return figure(c.voxels.recall(), 3); });
    voxel("voxel F1", [](const ClassMapMetrics& c) { return figure(c.voxels.f1(), 3); });
    voxel("average precision over levels", [](const ClassMapMetrics& c) { return figure(c.averagePrecision, 3); });
    // A class whose map was not given has no rates: n/a.
    const auto rate = [&m](bool helixClass, const std::optional<double>& value) {
        return m.scored(helixClass) ? figure(value, 3) : std::string("n/a");
    };
    row("residue sensitivity", rate(true, m.helixResidues.sensitivity()), rate(false, m.strandResidues.sensitivity()));
    row("residue precision", rate(true, m.helixResidues.precision()), rate(false, m.strandResidues.precision()));
    row("residue F1", rate(true, m.helixResidues.f1()), rate(false, m.strandResidues.f1()));
    row("segments found", std::to_string(m.helixSegments.found) + " of " + std::to_string(m.helixSegments.segments),
        std::to_string(m.strandSegments.found) + " of " + std::to_string(m.strandSegments.segments));
    // With both maps each residue can be judged among helix, strand and rest, so Q3 is given; with
    // one map the question is that class against the rest, and Q2 is given with the class named.
    std::string html = "<h2>Map figures</h2>\n<table class=\"summary\"><thead><tr><th></th><th>helix</th>"
                       "<th>strand</th></tr></thead><tbody>\n"
                       + rows + "</tbody></table>\n"
                       + (m.helix && m.strand ? "<p>Three-state accuracy (Q3) of the residues: " + figure(m.q3(), 3)
                                              : std::string("<p>Two-state accuracy (Q2, ") + (m.helix ? "helix" : "strand")
                                                    + " against the rest) of the residues: " + figure(m.q2(), 3))
                       + ".</p>\n";
    if (m.helix)
        html += precisionRecallPlot(*m.helix, "helix map voxels");
    if (m.strand)
        html += precisionRecallPlot(*m.strand, "sheet map voxels");
    return html;
}

// The class names must match those that roleClass, errorClass and the markup use. Strokes do not
// scale with the viewBox, so lines look equally thick in pictures of any size, whereas the label
// size is in drawing units and scales with the structure. The row colours are repeated inline in
// the key of htmlReport.
const char* const kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.5em; }
table { border-collapse: collapse; font-size: 0.85em; }
th, td { border: 1px solid #ccc; padding: 2px 6px; text-align: right; }
th { background: #f0f0f0; } table.inputs td, table.inputs th { text-align: left; }
table.sortable th { cursor: pointer; }
td.file, span.file { text-align: left; font-family: monospace; font-size: 0.9em; color: #555; }
tr.good td.lateral { background: #c8efc8; } tr.fair td.lateral { background: #ffe0a0; }
tr.poor td.lateral { background: #f6b4b4; } tr.missing td { color: #999; background: #f4f4f4; }
.key span { display: inline-block; margin-right: 1.2em; }
figure.overview { display: inline-block; width: 48%; margin: 0 1% 1em 0; vertical-align: top; }
figure.overview svg { width: 100%; height: auto; max-height: 38em; border: 1px solid #ddd; background: #fff; }
div.grid { display: flex; flex-wrap: wrap; gap: 8px; }
figure.element { width: 15em; margin: 0; border: 1px solid #ddd; padding: 4px; font-size: 0.8em; }
figure.element svg { width: 100%; height: 7em; background: #fff; }
path.axis { fill: none; stroke-width: 0.5; vector-effect: non-scaling-stroke; stroke-linecap: round; }
svg path.axis { stroke-width: 2; }
path.true { stroke: #3060c0; } path.missed { stroke: #3060c0; stroke-dasharray: 5 4; }
path.kept { stroke: #20a040; } path.false { stroke: #d03030; }
text.label { font-size: 2.2px; fill: #333; } text.label.false { fill: #d03030; }
)";

// Here column counts the headings of all sortable tables on the page, so it equals the cell's
// position only while the report has one such table. A first click sorts upwards and the next one
// reverses. Cells are compared as numbers if both begin with one, otherwise as text, so "N/A"
// against "3.20" is a text comparison. Appending a row that is already in the table moves it and
// makes no copy.
const char* const kSortScript = R"(
document.querySelectorAll('table.sortable th').forEach(function (th, column) {
  th.addEventListener('click', function () {
    var body = th.closest('table').tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    var up = th.dataset.order !== 'up';
    th.dataset.order = up ? 'up' : 'down';
    rows.sort(function (a, b) {
      var x = a.cells[column].textContent, y = b.cells[column].textContent;
      var nx = parseFloat(x), ny = parseFloat(y);
      var c = (isNaN(nx) || isNaN(ny)) ? x.localeCompare(y) : nx - ny;
      return up ? c : -c;
    });
    rows.forEach(function (r) { body.appendChild(r); });
  });
});
)";

} // namespace

std::string htmlReport(const RunResult& run)
{
    // The structure's principal planes, from its atoms.
    std::vector<Coordinate> atoms;
    for (const AA& residue : run.structure.AAs)
        for (const Atom& atom : residue.atoms)
            atoms.push_back(atom.coord);
    for (const TrueElement& element : run.elements) // a structure read without atoms still has its axes
        if (atoms.empty())
            atoms.insert(atoms.end(), element.axis.begin(), element.axis.end());
    // The directions of all the atoms together fix the two overview planes, so the views follow
    // the shape of the structure and not the orientation of its coordinates.
    Coordinate centre, e[3];
    principalDirections(atoms, centre, e);

    std::string matched;
    // Counted while the pictures are made, so the number in the section's heading agrees with the
    // figures under it.
    int pictures = 0;
    for (std::size_t i = 0; i < run.elements.size(); ++i)
        if (run.matching.elements[i].measured) {
            matched += elementPicture(run, i);
            ++pictures;
        }

    const RunInputs& in = run.inputs;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>sseval report: "
                       + htmlText(in.trueStructure) + "</title>\n<style>" + kStyle + "</style></head><body>\n";
    html += "<h1>sseval report: " + htmlText(in.trueStructure) + "</h1>\n";
    // Names and paths come from the run's inputs and may hold any bytes, so each passes through
    // htmlText. Without a path, the structure's name with ".pdb" stands in.
    html += "<h2>Inputs</h2>\n<table class=\"inputs\"><tbody>\n<tr><th>true structure</th><td>"
            + htmlText(in.trueStructurePath.empty() ? in.trueStructure + ".pdb" : in.trueStructurePath)
            + "</td></tr>\n<tr><th>detected helices</th><td>"
            + htmlText(in.detectedHelices) + " (" + htmlText(helixInputName(in.helices))
            + ")</td></tr>\n<tr><th>detected sticks</th><td>" + htmlText(in.detectedSticks) + " ("
            + htmlText(stickInputName(in.sticks)) + ")</td></tr>\n<tr><th>report</th><td>"
            + htmlText(in.report) + "</td></tr>\n</tbody></table>\n";
    html += "<h2>Summary</h2>\n" + summaryTable(run.summary);
    // A run without map figures gets no such section, not even a heading.
    if (run.mapMetrics)
        html += mapFiguresSection(*run.mapMetrics);
    html += "<h2>Elements</h2>\n<p class=\"key\"><span>lateral error: </span><span style=\"background:#c8efc8\">"
            "under 1 &#8491;</span><span style=\"background:#ffe0a0\">1 to 2.5 &#8491;</span>"
            "<span style=\"background:#f6b4b4\">above 2.5 &#8491;</span><span style=\"color:#999\">no trace: "
            "grey</span> (click a heading to sort)</p>\n"
            + elementTable(run);
    html += "<h2>Overview</h2>\n<p class=\"key\"><span style=\"color:#3060c0\">&#9473; true axis</span>"
            "<span style=\"color:#3060c0\">&#9476; true axis without a trace</span>"
            "<span style=\"color:#20a040\">&#9473; kept trace</span><span style=\"color:#d03030\">&#9473; false "
            "trace</span> (H, S: true helix, strand numbers; t: trace positions)</p>\n";
    // Both views have e[0] across, so an axis keeps its horizontal position from one to the other
    // and can be followed between them; only the upward direction differs.
    html += overview(run, Plane{centre, e[0], e[1]}, "first and second principal directions of the structure");
    html += overview(run, Plane{centre, e[0], e[2]}, "first and third principal directions of the structure");
    html += "<h2>Matched elements (" + std::to_string(pictures)
            + ")</h2>\n<p>Each true axis (blue) and its kept trace (green), seen across the element's own axis "
              "with the trace's largest lateral offset upwards, each drawn with equal scales across and along.</p>\n<div class=\"grid\">\n"
            + matched + "</div>\n";
    // The script comes last in the body because it looks for the table's headings as soon as it
    // runs, and they must exist by then.
    html += "<script>" + std::string(kSortScript) + "</script>\n</body></html>\n";
    return html;
}

bool writeHtmlReport(const RunResult& run, const std::string& path, std::ostream& err)
{
    // The page is complete in memory before the file is touched. The write is given a pointer into
    // this string, so it must stay alive and unchanged until the call returns. On failure the
    // message goes to err and the caller learns of it through false.
    const std::string html = htmlReport(run);
    if (writeFileAtomically(path, {{html.data(), html.size()}}))
        return true;
    err << "Error: cannot write HTML " << path << std::endl;
    return false;
}

} // namespace sseval
