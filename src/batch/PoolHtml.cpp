// The benchmark set's index page: counts, the pooled rates, one row per
// entry linked to its folder, and SVG plots drawn here (nothing fetched, no
// script). Every plot lays out its text from an estimate of its width (0.6 of
// the font size per character), so that no two labels overlap whatever the
// number of entries or the length of their names.
#include "batch/Pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch/BoundedRead.h"
#include "common/Utf8.h"
#include "report/Html.h"

namespace sseval {

namespace {

using nlohmann::json;

// Both class colours are shared by the bars, the histogram stacks, the scatter's dots and the
// legend, so a class looks the same in every plot that shows both.
const char* const kHelixColour = "#3060c0";
const char* const kStrandColour = "#e08020";

constexpr double kTitleSize = 14.0;
constexpr double kAxisTitleSize = 12.0;
constexpr double kTickSize = 10.0;
constexpr double kLegendSize = 11.0;
// Margins, tick spacing and the cutting of names all derive from this factor: a 5 character label
// at size 10 counts as 30 pixels. A smaller value would let labels run into each other where the
// font is wider.
constexpr double kCharWidth = 0.6; // of the font size: an estimate of a character's width

// ---------------------------------------------------------------- text

// The characters of well-formed text: its bytes but continuation bytes.
std::size_t characters(const std::string& text)
{
    // A continuation byte has the bits 10 at its top, so masking with 0xC0 and comparing with 0x80
    // leaves one count per character: the two bytes C3 85 count once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text, well-formed, cut to at most limit characters, its last one an
// ellipsis where it was cut.
std::string shortened(const std::string& text, std::size_t limit)
{
    // The limit counts characters, not bytes, so the text is put into its printable form before
    // anything is measured or cut.
    const std::string valid = printableUtf8(text);
    if (characters(valid) <= limit)
        return valid;
    std::size_t i = 0;
    // Steps over whole sequences, so a cut never falls inside a character. It keeps limit - 1
    // characters and leaves room for the ellipsis: a limit of 5 keeps 4. Written as kept + 1 <
    // limit because limit - 1 would wrap round at zero.
    for (std::size_t kept = 0; kept + 1 < limit && i < valid.size(); ++kept)
        i += utf8SequenceLength(valid, i);
    return valid.substr(0, i) + "\xE2\x80\xA6";
}

// An entry's folder name as a relative URL path segment: every byte but the
// unreserved characters percent-encoded, so that the link names the folder's
// bytes whatever they are.
std::string urlSegment(const std::string& name)
{
    // A slash is encoded too, as %2F, so a path has to be split into its parts first, as folderUrl
    // does.
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        // Through unsigned char, since a plain char may be negative for bytes from 0x80 on and the
        // shift would then index before the table. The byte 0xC3 gives %C3, a space %20.
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        }
    }
    return out;
}

// A drawing coordinate.
std::string at(double value)
{
    // One decimal is finer than the eye can tell at these sizes and keeps the page small. All
    // coordinates and sizes in the markup go through here.
    return fixedNoNegativeZero(value, 1);
}

// A rate in a table: three decimals, or a dash where it is undefined.
std::string rate(const std::optional<double>& value)
{
    // The dash is the UTF-8 form of an en dash, not markup, so the result can go into a table cell
    // or into a plot's hover title alike.
    return value ? fixedNoNegativeZero(*value, 3) : "\xE2\x80\x93";
}

// ---------------------------------------------------------------- JSON

const json* member(const json* object, const char* key)
{
    // Null is accepted, so lookups can be chained without a test between them. The pointer
    // returned points into the object given and lasts only as long as that object does.
    if (object == nullptr || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

const json* member(const json& object, std::initializer_list<const char*> path)
{
    // Goes one key deeper per step and stops at the first that is missing or whose parent is no
    // object. An empty path gives the object itself.
    const json* at = &object;
    for (const char* key : path)
        if ((at = member(at, key)) == nullptr)
            return nullptr;
    return at;
}

// A number at the path within the figures' range, or nothing (a missing key,
// a null, a string, a number beyond kLargestFigure).
std::optional<double> number(const json* value)
{
    return figureOf(value);
}

std::optional<double> number(const json& object, std::initializer_list<const char*> path)
{
    return number(member(object, path));
}

// A class's map figures in a done entry's result: its voxels, curve and so
// on, or null when the entry has none for the class.
const json* mapFigures(const PooledEntry& entry, const char* kind)
{
    // Anything but an object under the key counts as no figures, so callers need only test for
    // null.
    const json* figures = member(entry.result, {"map_metrics", kind});
    return figures != nullptr && figures->is_object() ? figures : nullptr;
}

bool hasMapFigures(const PooledEntry& entry)
{
    return entry.state == "done" && (mapFigures(entry, "helix") || mapFigures(entry, "strand"));
}

// ---------------------------------------------------------------- scales

// The least of 1, 2 and 5 times a power of ten that is at least `least`.
double niceStep(double least)
{
    // The negated comparison also catches NaN, which would fail every later comparison. Zero,
    // negative and infinite input all give a step of 1, so callers can divide by the result.
    if (!(least > 0.0) || !std::isfinite(least))
        return 1.0;
    // The power of ten at or below least. For 0.37 it is 0.1, and the loop passes over 0.1 and 0.2
    // and returns 0.5. For 7 it is 1, even 5 is too small, and the last line returns 10.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    // The small tolerance keeps a candidate that equals least but for rounding; without it the
    // step would jump to the next size up.
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= least * (1.0 - 1e-9))
            return m * power;
    return 10.0 * power;
}

// The decimals that write every multiple of step exactly (0.25: two).
int decimalsFor(double step)
{
    // Shifts the decimal point until the step is whole: 0.25, then 2.5, then 25 at d = 2. A step
    // of 50 is whole at once and needs no decimals.
    for (int d = 0; d < 10; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // The tolerance is relative to the scaled step. A fixed one would take a very small step
        // for a whole number (zero) and write all its labels alike.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
            return d;
    }
    return 10;
}

double textWidth(const std::string& text, double size)
{
    return kCharWidth * size * static_cast<double>(characters(text));
}

// One axis: the range drawn and its labelled ticks.
struct Scale {
    // As it stands this is an axis from 0 to 1 without ticks. Whoever sets the range must keep hi
    // above lo, since Plot divides by their difference.
    double lo = 0.0, hi = 1.0;
    std::vector<double> ticks;
    std::vector<std::string> labels;
    double widest = 0.0; // the widest tick label's estimated width
};

// The ticks of an axis pixels long: the finest step among base times 1, 2,
// 5, 10, 20, ... whose labels keep apart (side by side on a horizontal axis,
// one above another on a vertical one), at most eleven of them. With extend
// the range grows to whole steps.
Scale fitScale(double lo, double hi, double base, double pixels, bool horizontal, bool extend)
{
    // An empty or reversed range, or one with a NaN bound, becomes one unit long, so that the
    // divisions by b - a below and by hi - lo in Plot have something to divide by.
    if (!(hi > lo))
        hi = lo + 1.0;
    static const double multipliers[] = {1.0, 2.0, 5.0};
    // Three values of e make one decade: e = 4 takes the multiplier 2 and the power 1, so 20 times
    // base. Going from fine to coarse, the first step that passes is the finest one. No step is
    // below base, which keeps ticks of counts whole.
    for (int e = 0; e < 45; ++e) {
        const double step = base * multipliers[e % 3] * std::pow(10.0, e / 3);
        double a = lo, b = hi;
        // With extend both ends move outwards to multiples of the step: 0 to 37 with a step of 5
        // becomes 0 to 40. The tolerance stops an end that is a multiple but for rounding from
        // growing by a whole step.
        if (extend) {
            a = std::floor(lo / step + 1e-9) * step;
            b = std::ceil(hi / step - 1e-9) * step;
            if (b <= a)
                b = a + step;
        }
        // Comes before the conversions to long long below, because converting a double too large
        // for the type is undefined. Such a step would have far too many ticks anyway.
        if ((b - a) / step > 1000.0)
            continue;
        // Ticks are counted as whole multiples of the step. The tolerances keep those at the ends:
        // 0.3 / 0.1 comes out just below 3 in floating point, and a bare floor would lose the tick
        // at 0.3.
        const long long first = static_cast<long long>(std::ceil(a / step - 1e-9));
        const long long last = static_cast<long long>(std::floor(b / step + 1e-9));
        const long long count = last - first + 1;
        // Eleven allows 0 to 1 in tenths with both ends labelled. Where no multiple of this step
        // lies in the range there would be nothing to label, so the next step is tried.
        if (count > 11 || count < 1)
            continue;
        Scale scale;
        scale.lo = a;
        scale.hi = b;
        const int decimals = decimalsFor(step);
        for (long long k = first; k <= last; ++k) {
            // Multiplied afresh for each tick rather than added up, so rounding errors don't
            // accumulate along the axis.
            const double value = static_cast<double>(k) * step;
            scale.ticks.push_back(value);
            scale.labels.push_back(fixedNoNegativeZero(value, decimals));
            scale.widest = std::max(scale.widest, textWidth(scale.labels.back(), kTickSize));
        }
        // The pixels between two ticks. Side by side, labels need the widest one plus two
        // characters: for labels like 0.5, 18 wide, that is 30 pixels. One above another they need
        // twice the font size, 20 pixels.
        const double spacing = step * pixels / (b - a);
        const bool apart = horizontal ? spacing >= scale.widest + 2.0 * kCharWidth * kTickSize
                                      : spacing >= 2.0 * kTickSize;
        // A lone tick has no neighbour to collide with, so it is accepted whatever the spacing.
        if (apart || count == 1)
            return scale;
    }
    Scale bare; // no step fits: the axis unlabelled
    bare.lo = lo;
    bare.hi = hi;
    return bare;
}

// Values into bins of a nice width, about twenty of them, the edges whole
// multiples of the width; the greatest value in the last bin.
struct Histogram {
    // Bin b runs from lo + b * step to lo + (b + 1) * step, and both vectors hold one count per
    // bin. Without any value they stay empty although bins is 1, so a caller has to rule that case
    // out before indexing them.
    double lo = 0.0, step = 1.0;
    std::size_t bins = 1;
    std::vector<int> helix, strand;
};

Histogram histogram(const std::vector<double>& helix, const std::vector<double>& strand)
{
    // The bounds start crossed, so least stays above greatest exactly when neither class gave a
    // value, which is what the test below relies on.
    double least = HUGE_VAL, greatest = -HUGE_VAL;
    for (const std::vector<double>* values : {&helix, &strand})
        for (const double v : *values) {
            least = std::min(least, v);
            greatest = std::max(greatest, v);
        }
    Histogram h;
    if (least > greatest)
        return h;
    // When all values are equal the range is taken as one unit, so the width isn't zero: values of
    // 5 give bins of 0.05 from 5 to 6, all of them counted in the first.
    if (!(greatest > least))
        greatest = least + 1.0;
    // Values from 0 to 7.3 ask for at least 0.365, which becomes a width of 0.5 and so 15 bins.
    // Rounding the width up keeps the number of bins near twenty or below.
    h.step = niceStep((greatest - least) / 20.0);
    h.lo = std::floor(least / h.step + 1e-9) * h.step;
    h.bins = static_cast<std::size_t>(std::max(1.0, std::ceil((greatest - h.lo) / h.step - 1e-9)));
    h.helix.assign(h.bins, 0);
    h.strand.assign(h.bins, 0);
    // The greatest value may lie on the upper edge: with 20 bins of 0.5 from 0, the value 10 gives
    // k = 20 and is put into bin 19. The clamp comes before the cast, since converting a negative
    // double to an unsigned type is undefined.
    const auto bin = [&h](double v) {
        const double k = std::floor((v - h.lo) / h.step);
        return static_cast<std::size_t>(std::clamp(k, 0.0, static_cast<double>(h.bins - 1)));
    };
    for (const double v : helix)
        ++h.helix[bin(v)];
    for (const double v : strand)
        ++h.strand[bin(v)];
    return h;
}

// A point of a precision-recall curve pooled over entries.
struct CurvePoint {
    double recall = 0.0, precision = 0.0;
};

// ---------------------------------------------------------------- drawing

std::string text(double x, double y, double size, const char* anchor, const std::string& escaped,
                 bool upwards = false)
{
    // The text goes into the markup as it is, so a caller must have escaped any name or title it
    // passes. Here y is the baseline, not the middle of the letters.
    std::string out = "<text x=\"" + at(x) + "\" y=\"" + at(y) + "\" font-size=\"" + at(size)
                      + "\" text-anchor=\"" + anchor + "\"";
    // Turned about its own anchor point, so the position and the text-anchor keep their meaning: a
    // middle anchor centres the text along the vertical.
    if (upwards)
        out += " transform=\"rotate(-90 " + at(x) + " " + at(y) + ")\"";
    return out + ">" + escaped + "</text>\n";
}

std::string line(double x1, double y1, double x2, double y2, const char* style)
{
    // The style is a class name, axis or grid, whose stroke is set by the page's style sheet and
    // again in standalone. A line of a class missing there would not show, as SVG lines have no
    // stroke by default.
    return "<line x1=\"" + at(x1) + "\" y1=\"" + at(y1) + "\" x2=\"" + at(x2) + "\" y2=\"" + at(y2) + "\" class=\""
           + style + "\"/>\n";
}

std::string rect(double x, double y, double width, double height, const char* fill)
{
    // The tag is left open, so that a caller can close it with /> or put a title element for
    // hovering inside. Negative sizes, which SVG doesn't allow, become 0: a bar narrower than its
    // gap vanishes.
    return "<rect x=\"" + at(x) + "\" y=\"" + at(y) + "\" width=\"" + at(std::max(width, 0.0)) + "\" height=\""
           + at(std::max(height, 0.0)) + "\" fill=\"" + fill + "\"";
}

// Holds bare pointers and owns nothing, so the strings behind them must outlive the key.
struct Key {
    const char* colour;
    const char* label;
};

// Colour swatches with their labels, ending at right, on one line.
std::string legend(double right, double baseline, const std::vector<Key>& keys)
{
    const double swatch = 10.0, gap = 4.0, between = 14.0;
    // Measured first, because the row is aligned at its right end but drawn from the left.
    double width = 0.0;
    for (const Key& k : keys)
        width += swatch + gap + textWidth(k.label, kLegendSize) + between;
    // The sum has a gap after the last label too, which is added back here so that this label ends
    // at right. Helix and strand take 61 and 67.6, so the row starts 114.6 to the left of right.
    double x = right - width + between;
    std::string out;
    for (const Key& k : keys) {
        out += rect(x, baseline - swatch, swatch, swatch, k.colour) + "/>\n";
        // The label isn't escaped here, so only fixed words such as those of kClassKeys may come
        // this way. Group names are drawn by groupPrecisionRecallPlot itself, which escapes and
        // cuts them.
        out += text(x + swatch + gap, baseline, kLegendSize, "start", k.label);
        x += swatch + gap + textWidth(k.label, kLegendSize) + between;
    }
    return out;
}

std::string svgOpen(double width, double height, const std::string& title)
{
    // The namespace isn't needed inside an HTML page, but standalone reuses this very tag in a
    // file of its own, where a viewer wouldn't recognise the drawing without it. The label carries
    // the whole title even where the drawn one is cut.
    return "<figure class=\"plot\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + at(width) + "\" height=\""
           + at(height) + "\" viewBox=\"0 0 " + at(width) + " " + at(height) + "\" role=\"img\" aria-label=\""
           + htmlPrintableText(title) + "\">\n";
}

const char* const kSvgClose = "</svg></figure>\n";

std::string noData(const std::string& title, const std::string& why)
{
    // A paragraph without any svg element. By this standalone can tell that there is no drawing to
    // write.
    return "<p class=\"nodata\"><b>" + htmlPrintableText(title) + "</b>: No data (" + htmlPrintableText(why)
           + ").</p>\n";
}

// A plot with two numeric axes: the title on top, a legend below it at the
// right, the y axis's title turned upwards at the left, then its tick labels,
// the x axis's tick labels and title below.
struct Plot {
    // Maps data to pixels. SVG's y grows downwards, so py counts back from the bottom: with top
    // 58, bottom 268 and a scale from 0 to 1, the value 0.5 lies at 163. Both need x and y to be
    // set already, as layout does.
    double width = 480.0, height = 320.0;
    double left = 0.0, right = 0.0, top = 58.0, bottom = 0.0;
    Scale x, y;
    double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * (right - left); }
    double py(double v) const { return bottom - (v - y.lo) / (y.hi - y.lo) * (bottom - top); }
};

// What fitScale needs to know of an axis: base is the finest step allowed, and extend lets the
// range grow to whole steps.
struct AxisRange {
    double lo, hi, base;
    bool extend;
};

Plot layout(double width, double height, const AxisRange& xr, const AxisRange& yr)
{
    Plot p;
    p.width = width;
    p.height = height;
    // The 52 pixels below the axis hold the tick labels, with their baseline at 20, and the axis
    // title, at 42, both drawn by frame.
    p.bottom = height - 52.0;
    // The y axis comes first: its height is known, and its widest label decides where the x axis
    // can start and so how long that one is.
    p.y = fitScale(yr.lo, yr.hi, yr.base, p.bottom - p.top, false, yr.extend);
    // The y title's box ends at 18 + 0.3 of its size; its tick labels, right
    // aligned 8 short of the axis, start six further on.
    p.left = std::ceil(18.0 + 0.3 * kAxisTitleSize + 6.0 + p.y.widest + 8.0);
    // The right margin holds half the last x tick label: narrowed until it
    // does, the labels chosen again for the narrower axis.
    p.right = width - 20.0;
    // A narrower axis may get other labels with another width, hence the repetition, bounded to
    // four passes. A widest label of 42 pixels needs 25 on the right, more than the 20 at first,
    // so the axis gives up 5.
    for (int pass = 0; pass < 4; ++pass) {
        p.x = fitScale(xr.lo, xr.hi, xr.base, p.right - p.left, true, xr.extend);
        const double needed = p.x.widest / 2.0 + 4.0;
        if (width - p.right >= needed)
            break;
        p.right = width - std::ceil(needed);
    }
    return p;
}

std::string frame(const Plot& p, const std::string& title, const std::string& xTitle, const std::string& yTitle,
                  const std::vector<Key>& keys)
{
    // A title longer than the plot is wide (a long group's name in it) is
    // cut to fit; the plot's own title element holds it whole.
    const std::size_t titleLimit = static_cast<std::size_t>((p.width - 10.0) / (kCharWidth * kTitleSize));
    std::string out = text(p.width / 2.0, 20.0, kTitleSize, "middle", markupEscaped(shortened(title, titleLimit)));
    out += legend(p.right, 42.0, keys);
    for (std::size_t i = 0; i < p.y.ticks.size(); ++i) {
        const double y = p.py(p.y.ticks[i]);
        // The grid line crosses the whole plot, while the short mark sticks out to the left of the
        // axis. The x axis below gets marks only.
        out += line(p.left, y, p.right, y, "grid") + line(p.left - 5.0, y, p.left, y, "axis");
        // Lowered by about a third of the font size, so that the digits are centred on their line
        // rather than standing on it.
        out += text(p.left - 8.0, y + 0.35 * kTickSize, kTickSize, "end", p.y.labels[i]);
    }
    for (std::size_t i = 0; i < p.x.ticks.size(); ++i) {
        const double x = p.px(p.x.ticks[i]);
        out += line(x, p.bottom, x, p.bottom + 5.0, "axis");
        out += text(x, p.bottom + 20.0, kTickSize, "middle", p.x.labels[i]);
    }
    // Drawn after the grid, since SVG paints in document order and the grid lines would otherwise
    // cover the axes.
    out += line(p.left, p.top, p.left, p.bottom, "axis") + line(p.left, p.bottom, p.right, p.bottom, "axis");
    out += text((p.left + p.right) / 2.0, p.bottom + 42.0, kAxisTitleSize, "middle", htmlPrintableText(xTitle));
    out += text(18.0, (p.top + p.bottom) / 2.0, kAxisTitleSize, "middle", htmlPrintableText(yTitle), true);
    return out;
}

// The order matters: index 0 is helix and 1 strand, and the histogram and bar plots index their
// counts and rates in the same way.
const std::vector<Key> kClassKeys = {{kHelixColour, "helix"}, {kStrandColour, "strand"}};

// ---------------------------------------------------------------- plots


// Calls visit(entry, element, helix) for every helix and strand element of
// every done entry.
template <typename Visit>
void forEachElement(const std::vector<PooledEntry>& entries, Visit visit)
{
    for (const PooledEntry& e : entries) {
        // Results of entries in any other state are ignored, even if they hold elements.
        const json* elements = e.state == "done" ? member(&e.result, "elements") : nullptr;
        if (elements == nullptr || !elements->is_array())
            continue;
        for (const json& element : *elements) {
            // An element without a kind, or with another one than these two, is passed over, so
            // visit can take false to mean strand.
            const json* kind = member(&element, "kind");
            if (kind != nullptr && kind->is_string() && (*kind == "helix" || *kind == "strand"))
                visit(e, element, *kind == "helix");
        }
    }
}

// Each matched element's value of one measure from every done entry, by
// class.
void elementValues(const std::vector<PooledEntry>& entries, const char* measure, std::vector<double>& helix,
                   std::vector<double>& strand)
{
    forEachElement(entries, [&](const PooledEntry&, const json& element, bool isHelix) {
        // An element that has no usable number for the measure adds nothing, rather than a zero
        // that would distort the histogram.
        if (const std::optional<double> value = number(element, {measure}))
            (isHelix ? helix : strand).push_back(*value);
    });
}

// A histogram of one measure over the matched elements, the classes stacked.
std::string histogramPlot(const std::vector<PooledEntry>& entries, const char* measure, const std::string& title,
                          const std::string& axisTitle, const std::string& unit)
{
    std::vector<double> helixValues, strandValues;
    elementValues(entries, measure, helixValues, strandValues);
    // Must come before the bins are read, because histogram leaves its counts unallocated when
    // there are no values.
    if (helixValues.empty() && strandValues.empty())
        return noData(title, "no matched element");
    const Histogram h = histogram(helixValues, strandValues);
    int most = 1;
    // The bars are stacked, so the axis has to reach the sum of both classes in a bin, not the
    // greater of the two.
    for (std::size_t b = 0; b < h.bins; ++b)
        most = std::max(most, h.helix[b] + h.strand[b]);
    const double hi = h.lo + h.step * static_cast<double>(h.bins);
    // The x axis starts from the bin width, so ticks fall on bin edges. The count axis has a base
    // of 1, so no fraction of an element is labelled, and grows to a whole step: a highest bin of
    // 37 gives 0 to 40 in fives.
    const Plot p = layout(480.0, 320.0, {h.lo, hi, h.step, false}, {0.0, static_cast<double>(most), 1.0, true});
    std::string out = svgOpen(p.width, p.height, title);
    out += frame(p, title, axisTitle, "elements", kClassKeys);
    const int decimals = decimalsFor(h.step);
    for (std::size_t b = 0; b < h.bins; ++b) {
        const double from = h.lo + h.step * static_cast<double>(b), to = from + h.step;
        // Half a pixel off each side leaves a gap of one pixel between neighbouring bars.
        const double x0 = p.px(from) + 0.5, x1 = p.px(to) - 0.5;
        const std::string range =
            fixedNoNegativeZero(from, decimals) + "\xE2\x80\x93" + fixedNoNegativeZero(to, decimals) + unit;
        const int counts[] = {h.helix[b], h.strand[b]};
        const Key keys[] = {kClassKeys[0], kClassKeys[1]};
        // The height already filled in this bin. With 3 helices and 2 strands, the helix part runs
        // from 0 to 3 and the strand part from 3 to 5.
        int below = 0;
        for (int c = 0; c < 2; ++c) {
            if (counts[c] == 0)
                continue;
            const double yTop = p.py(below + counts[c]), yBottom = p.py(below);
            out += rect(x0, yTop, x1 - x0, yBottom - yTop, keys[c].colour) + "><title>" + range + ": "
                   + std::to_string(counts[c]) + " " + keys[c].label + "</title></rect>\n";
            below += counts[c];
        }
    }
    return out + kSvgClose;
}



// ---------------------------------------------------------------- figures

// A plot of the page as a file of its own: the svg element without its
// figure, with the page's styles for its lines and text.
std::string standalone(const std::string& plot)
{
    // From the first opening to the last closing tag, which drops the figure element around them.
    // A plot that is only a no data paragraph has neither and gives an empty string.
    const std::size_t open = plot.find("<svg");
    const std::size_t close = plot.rfind("</svg>");
    if (open == std::string::npos || close == std::string::npos)
        return "";
    std::string svg = plot.substr(open, close + 6 - open);
    // Takes the first > as the end of the opening tag, so the label inside that tag must hold none
    // unescaped.
    const std::size_t tagEnd = svg.find('>');
    // The file has no page around it to style it, so the rules are repeated here; a change to the
    // svg rules of kStyle has to be made here as well. The white rectangle comes before the
    // drawing's own elements, which are painted over it.
    svg.insert(tagEnd + 1, "\n<style>text { fill: #222; font-family: sans-serif; } line.axis { stroke: #666; "
                           "stroke-width: 1; } line.grid { stroke: #eee; stroke-width: 1; }</style>\n"
                           "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg + "\n";
}

// A rate per group and class as bars, each with its 95 % interval as a
// whisker: the groups along x, a bar per class in each.
std::string groupedBarPlot(const std::vector<PooledRate>& rates, const std::string& group, const std::string& rateKey,
                           const std::string& title, const std::string& yTitle)
{
    struct Bar {
        // The two places of each array are helix and strand, in the order of kClassKeys. A class
        // without a rate stays empty and gets no bar.
        std::string label;
        std::optional<double> value[2], low[2], high[2];
    };
    std::vector<Bar> bars;
    for (const PooledRate& r : rates) {
        if (r.group != group || r.rate != rateKey || (r.kind != "helix" && r.kind != "strand"))
            continue;
        std::string label;
        // The values of all grouping columns make one label, joined by commas. It is also the key
        // by which the helix and the strand rate of a group find the same slot.
        for (const auto& v : r.groupValues)
            label += (label.empty() ? "" : ", ") + v.second;
        if (label.empty())
            label = "all entries";
        auto found = std::find_if(bars.begin(), bars.end(), [&](const Bar& b) { return b.label == label; });
        if (found == bars.end()) {
            bars.push_back({label, {}, {}, {}});
            // Looked up again, as push_back may have moved the elements and left the old iterator
            // invalid. Slots keep the order in which the groups first appear in the rates.
            found = bars.end() - 1;
        }
        const int c = r.kind == "helix" ? 0 : 1;
        // The bar shows the rate from the summed counts together with that rate's own interval;
        // the mean over entries is only in the table.
        found->value[c] = r.micro;
        found->low[c] = r.microLow;
        found->high[c] = r.microHigh;
    }
    if (bars.empty())
        return noData(title, "no entry has the rate");
    const double slot = 80.0;
    // Each group gets about 80 pixels, so the plot widens with their number: five groups make 510.
    // Up to three stay at the least width of 360.
    const double width = std::max(360.0, 110.0 + slot * static_cast<double>(bars.size()));
    Plot p = layout(width, 340.0, {0.0, static_cast<double>(bars.size()), 1.0, false}, {0.0, 1.0, 0.1, false});
    // The layout was needed for the margins and the y axis. Its x scale numbers the slots, which
    // means nothing to a reader, so one without ticks replaces it and frame draws no numbers where
    // the group labels go.
    p.x = Scale();
    p.x.lo = 0.0;
    p.x.hi = static_cast<double>(bars.size());
    std::string out = svgOpen(p.width, p.height, title);
    out += frame(p, title, "", yTitle, kClassKeys);
    const double step = (p.right - p.left) / static_cast<double>(bars.size());
    // One character fewer than the slot holds, so that neighbouring labels keep apart: a slot of
    // 78 pixels holds 13 and gets 12. At least 3 are left however narrow the slot.
    const std::size_t labelLimit = static_cast<std::size_t>(std::max(4.0, step / (kCharWidth * kTickSize)) - 1.0);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double x0 = p.left + step * static_cast<double>(i);
        out += text(x0 + step / 2.0, p.bottom + 20.0, kTickSize, "middle",
                    markupEscaped(shortened(bars[i].label, labelLimit)));
        for (int c = 0; c < 2; ++c) {
            if (!bars[i].value[c])
                continue;
            // Only the drawing is clamped to the axis; the hover text gives the rate as it is.
            const double v = std::clamp(*bars[i].value[c], 0.0, 1.0);
            // As fractions of the slot, helix covers 0.2 to 0.48 and strand 0.5 to 0.78, which
            // leaves about a fifth free on either side.
            const double bx = x0 + step * (0.2 + 0.3 * c), bw = step * 0.28;
            out += rect(bx, p.py(v), bw, p.bottom - p.py(v), kClassKeys[static_cast<std::size_t>(c)].colour)
                   + "><title>" + htmlPrintableText(bars[i].label) + " " + kClassKeys[static_cast<std::size_t>(c)].label
                   + ": " + rate(bars[i].value[c]) + " (" + rate(bars[i].low[c]) + "\xE2\x80\x93" + rate(bars[i].high[c])
                   + ")</title></rect>\n";
            // The whisker needs both ends; with one missing the bar stands without it.
            if (bars[i].low[c] && bars[i].high[c]) {
                const double cx = bx + bw / 2.0;
                const double lo = p.py(std::clamp(*bars[i].low[c], 0.0, 1.0));
                const double hi = p.py(std::clamp(*bars[i].high[c], 0.0, 1.0));
                out += line(cx, lo, cx, hi, "axis") + line(cx - 4.0, lo, cx + 4.0, lo, "axis")
                       + line(cx - 4.0, hi, cx + 4.0, hi, "axis");
            }
        }
    }
    return out + kSvgClose;
}

// Each entry's voxel precision at a grid of recalls (the highest precision
// at that recall or more, each map's own levels), averaged per group.
std::string groupPrecisionRecallPlot(const std::vector<std::pair<std::string, std::vector<const PooledEntry*>>>& groups,
                                     const char* kind)
{
    const std::string title = std::string("Voxel precision-recall per group (") + kind + ")";
    static const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                                          "#e377c2", "#7f7f7f"};
    constexpr int kSteps = 50;
    std::vector<Key> keys;
    std::vector<std::vector<CurvePoint>> curves;
    // Bounded by the number of colours, so groups after the eighth are not drawn.
    for (std::size_t g = 0; g < groups.size() && g < 8; ++g) {
        // A sum and a count for each of the 51 recalls 0, 0.02, ... 1. The entries' curves have
        // recalls of their own, so they can be averaged only on such a common grid.
        std::vector<double> sum(kSteps + 1, 0.0);
        std::vector<int> count(kSteps + 1, 0);
        for (const PooledEntry* e : groups[g].second) {
            const json* f = e->state == "done" ? mapFigures(*e, kind) : nullptr;
            const json* curve = f ? member(f, "curve") : nullptr;
            if (curve == nullptr || !curve->is_array())
                continue;
            std::vector<CurvePoint> points;
            for (const json& point : *curve) {
                const std::optional<double> r = number(point, {"recall"}), q = number(point, {"precision"});
                if (r && q)
                    points.push_back({*r, *q});
            }
            for (int k = 0; k <= kSteps; ++k) {
                const double at = static_cast<double>(k) / kSteps;
                // With points of recall 0.5 and precision 0.9, and recall 0.8 and precision 0.6,
                // the grid recall 0.4 gets 0.9, 0.6 gets 0.6, and 0.9 gets nothing.
                std::optional<double> best;
                for (const CurvePoint& q : points)
                    if (q.recall >= at - 1e-12 && (!best || q.precision > *best))
                        best = q.precision;
                // An entry whose curve doesn't reach this recall adds neither to the sum nor to
                // the count. The mean at high recall is thus over fewer entries, and it can rise
                // where a weaker one drops out.
                if (best) {
                    sum[static_cast<std::size_t>(k)] += *best;
                    ++count[static_cast<std::size_t>(k)];
                }
            }
        }
        std::vector<CurvePoint> mean;
        for (int k = 0; k <= kSteps; ++k)
            if (count[static_cast<std::size_t>(k)] > 0)
                mean.push_back({static_cast<double>(k) / kSteps,
                                sum[static_cast<std::size_t>(k)] / count[static_cast<std::size_t>(k)]});
        if (mean.empty())
            continue;
        // A curve and its key are added together, so the same index serves both below. The colour
        // goes by the group's own index, so a group keeps it in the helix and the strand plot even
        // where an earlier group has no curve.
        curves.push_back(mean);
        keys.push_back({colours[g], groups[g].first.c_str()});
    }
    if (curves.empty())
        return noData(title, "no entry has map figures of the class");
    // The groups' names may be long: a key a line above the plot, each name
    // cut to what the width holds.
    const double lineHeight = 16.0;
    // The usual layout already has room for one line of keys, so only the others add height. There
    // is at least one key here, so the subtraction can't wrap round.
    const double extra = lineHeight * static_cast<double>(keys.size() - 1);
    Plot p = layout(440.0, 420.0 + extra, {0.0, 1.0, 0.1, false}, {0.0, 1.0, 0.1, false});
    // The layout put the added height into the plot's area; moving the top down gives it to the
    // keys instead. Three keys add 32: the height is 452, the bottom 400, the top 90, and the area
    // keeps its 310 pixels.
    p.top += extra;
    std::string out = svgOpen(p.width, p.height, title);
    // No keys are passed, so frame's one line legend stays empty and the lines below take its
    // place.
    out += frame(p, title, "recall", "precision (interpolated)", {});
    // Of the 24 pixels, 14 are the swatch and its gap; the rest, and one character less, keep the
    // name within the plot's right edge.
    const std::size_t nameLimit =
        static_cast<std::size_t>((p.right - p.left - 24.0) / (kCharWidth * kLegendSize)) - 1;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const double baseline = 42.0 + lineHeight * static_cast<double>(k);
        out += rect(p.left, baseline - 10.0, 10.0, 10.0, keys[k].colour) + "/>\n";
        out += text(p.left + 14.0, baseline, kLegendSize, "start", markupEscaped(shortened(keys[k].label, nameLimit)));
    }
    for (std::size_t c = 0; c < curves.size(); ++c) {
        std::string points;
        for (const CurvePoint& q : curves[c])
            points += (points.empty() ? "" : " ") + at(p.px(q.recall)) + "," + at(p.py(q.precision));
        out += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + keys[c].colour
               + "\" stroke-width=\"1.5\"><title>" + htmlPrintableText(keys[c].label) + "</title></polyline>\n";
        // A mark every tenth of recall, its values on hovering.
        for (const CurvePoint& q : curves[c]) {
            // Of the grid's recalls every fifth is a tenth: 0.1 gives 1, while 0.02 gives 0.2 and
            // is passed over. The comparison allows for rounding in the product.
            const double tenth = q.recall * 10.0;
            if (std::abs(tenth - std::round(tenth)) > 1e-9)
                continue;
            char values[64];
            // The sign-free fixed form is enough for hovering, and snprintf cuts at the size of
            // the buffer rather than writing past it.
            std::snprintf(values, sizeof values, ": recall %.1f, precision %.3f", q.recall, q.precision);
            out += "<circle cx=\"" + at(p.px(q.recall)) + "\" cy=\"" + at(p.py(q.precision)) + "\" r=\"2.5\" fill=\""
                   + keys[c].colour + "\"><title>" + htmlPrintableText(keys[c].label) + values + "</title></circle>\n";
        }
    }
    return out + kSvgClose;
}

// Per pair, B's residue F1 against A's, with the diagonal.
std::string comparisonScatterPlot(const PairedComparison& c, const std::string& a, const std::string& b)
{
    const std::string title = "Residue F1 per pair of entries";
    struct Dot {
        // The label is escaped when the dot is made and goes into the markup unchanged, so it must
        // not be escaped a second time.
        double x, y;
        bool helix;
        std::string label;
    };
    std::vector<Dot> dots;
    // A pair gives up to two dots, one per class, and none for a class whose F1 is missing on
    // either side. Both entries of a pair are dereferenced, so neither pointer may be null.
    for (const PairedComparison::Pair& pair : c.pairs)
        for (const bool helix : {true, false}) {
            const char* kind = helix ? "helix" : "strand";
            const std::optional<double> x = number(pair.a->result, {"summary", kind, "residues", "f1"});
            const std::optional<double> y = number(pair.b->result, {"summary", kind, "residues", "f1"});
            if (x && y)
                dots.push_back({*x, *y, helix, htmlPrintableText(pair.a->name) + " / " + htmlPrintableText(pair.b->name)});
        }
    if (dots.empty())
        return noData(title, "no pair has residue F1 on both sides");
    const Plot p = layout(420.0, 420.0, {0.0, 1.0, 0.1, false}, {0.0, 1.0, 0.1, false});
    std::string out = svgOpen(p.width, p.height, title);
    // The limits follow from the axes' lengths: 28 characters and the 11 added make about 281
    // pixels beside the 310 high y axis, and 32 make about 310 below the x axis, which is some 346
    // long.
    out += frame(p, title, shortened(a, 32) + " residue F1", shortened(b, 28) + " residue F1", kClassKeys);
    // Both axes run from 0 to 1, so this is where the two sides are equal. A dot above it is a
    // pair in which B did better.
    out += line(p.px(0.0), p.py(0.0), p.px(1.0), p.py(1.0), "axis");
    for (const Dot& d : dots)
        out += "<circle cx=\"" + at(p.px(std::clamp(d.x, 0.0, 1.0))) + "\" cy=\"" + at(p.py(std::clamp(d.y, 0.0, 1.0)))
               + "\" r=\"3\" fill=\"" + (d.helix ? kHelixColour : kStrandColour) + "\" fill-opacity=\"0.7\"><title>"
               + d.label + "</title></circle>\n";
    return out + kSvgClose;
}

// ---------------------------------------------------------------- tables

std::string pooledTable(const std::vector<PooledRate>& rates)
{
    std::string rows;
    // The head takes its grouping columns from the first rate, while each row writes its own
    // values, so all rates must carry the same columns in the same order.
    const bool grouped = !rates.empty() && !rates.front().groupValues.empty();
    // The two interval columns appear if at least one rate has an interval. Head and rows test
    // this same flag, which keeps their cells aligned.
    const bool intervals = std::any_of(rates.begin(), rates.end(), [](const PooledRate& r) {
        return r.microLow.has_value() || r.meanLow.has_value();
    });
    // Left blank rather than dashed where a bound is missing.
    const auto interval = [](const std::optional<double>& lo, const std::optional<double>& hi) {
        return lo && hi ? rate(lo) + "&ndash;" + rate(hi) : std::string();
    };
    for (const PooledRate& r : rates) {
        rows += "<tr>";
        for (const auto& value : r.groupValues)
            rows += "<td class=\"text\">" + htmlPrintableText(value.second) + "</td>";
        rows += "<td class=\"text\">" + htmlPrintableText(r.group) + "</td><td class=\"text\">"
                + htmlPrintableText(r.kind) + "</td><td class=\"text\">" + htmlPrintableText(r.rate) + "</td><td>"
                + rate(r.micro) + "</td>" + (intervals ? "<td>" + interval(r.microLow, r.microHigh) + "</td>" : "")
                + "<td>" + rate(r.mean) + "</td>" + (intervals ? "<td>" + interval(r.meanLow, r.meanHigh) + "</td>" : "")
                + "<td>" + rate(r.sd) + "</td><td>" + std::to_string(r.entries) + "</td></tr>\n";
    }
    std::string head;
    if (grouped)
        for (const auto& value : rates.front().groupValues)
            head += "<th>" + htmlPrintableText(value.first) + "</th>";
    return "<table class=\"pooled\"><thead><tr>" + head + "<th>group</th><th>kind</th><th>rate</th><th>micro</th>"
           + (intervals ? "<th>micro 95% interval</th>" : "") + "<th>macro mean</th>"
           + (intervals ? "<th>macro 95% interval</th>" : "") + "<th>macro sd</th><th>entries</th></tr></thead><tbody>\n"
           + rows + "</tbody></table>\n";
}

// The link to an entry's folder: its name, or each part of the path to it
// from another result folder.
std::string folderUrl(const PooledEntry& e)
{
    if (e.folder.empty())
        return urlSegment(e.name);
    std::string url;
    std::size_t start = 0;
    // Each part is encoded on its own, so that the slashes between them stay slashes: a/b c gives
    // a/b%20c. The last part has no slash after it and ends at the length, after which start is
    // past the end and the loop stops.
    while (start <= e.folder.size()) {
        const std::size_t slash = std::min(e.folder.find('/', start), e.folder.size());
        url += (start ? "/" : "") + urlSegment(e.folder.substr(start, slash - start));
        start = slash + 1;
    }
    return url;
}

std::string entriesTable(const std::vector<PooledEntry>& entries)
{
    // The voxel columns are left out when no done entry has map figures; the head and the rows
    // share this flag.
    const bool voxels = std::any_of(entries.begin(), entries.end(), hasMapFigures);
    std::string rows;
    for (const PooledEntry& e : entries) {
        const bool done = e.state == "done";
        // The link goes to the most telling file: the report where the entry has one, else the
        // result of a done entry, else its status.
        const std::string file = e.html ? "report.html" : done ? "result.json" : "status.json";
        const auto cell = [&](std::initializer_list<const char*> path) {
            // An entry that isn't done shows dashes, whatever its result may hold.
            return "<td>" + rate(done ? number(e.result, path) : std::nullopt) + "</td>";
        };
        // The state also serves as the row's class, by which the style sheet colours failed and
        // missing entries.
        rows += "<tr class=\"" + htmlPrintableText(e.state) + "\"><td class=\"text\"><a href=\"" + folderUrl(e)
                + "/" + file + "\">" + htmlPrintableText(e.name) + "</a></td><td class=\"text\">"
                + htmlPrintableText(e.state) + "</td>"
                + cell({"summary", "helix", "elements", "detectionRate"})
                + cell({"summary", "strand", "elements", "detectionRate"})
                + cell({"summary", "helix", "residues", "f1"}) + cell({"summary", "strand", "residues", "f1"});
        if (voxels)
            rows += cell({"map_metrics", "helix", "voxels", "f1"}) + cell({"map_metrics", "strand", "voxels", "f1"});
        rows += "<td class=\"message\">" + (done ? std::string() : htmlPrintableText(e.message)) + "</td></tr>\n";
    }
    return std::string("<table class=\"entries\"><thead><tr><th>entry</th><th>state</th><th>helix detection rate</th>"
                       "<th>strand detection rate</th><th>helix residue F1</th><th>strand residue F1</th>")
           + (voxels ? "<th>helix voxel F1</th><th>strand voxel F1</th>" : "")
           + "<th>message</th></tr></thead><tbody>\n" + rows + "</tbody></table>\n";
}

// Messages keep their line breaks through pre-wrap. The rules for svg text and lines have a second
// copy in standalone.
const char* const kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.5em; }
table { border-collapse: collapse; font-size: 0.85em; }
th, td { border: 1px solid #ccc; padding: 2px 6px; text-align: right; }
th { background: #f0f0f0; } td.text { text-align: left; } td.text a { white-space: nowrap; }
td.message { text-align: left; white-space: pre-wrap; font-family: monospace; font-size: 0.9em; color: #555; }
tr.failed td { background: #fbe4e4; } tr.missing td { color: #999; background: #f4f4f4; }
figure.plot { display: inline-block; margin: 0 1em 1em 0; vertical-align: top; }
figure.plot svg { max-width: 100%; height: auto; border: 1px solid #ddd; background: #fff; font-family: sans-serif; }
svg text { fill: #222; } svg line.axis { stroke: #666; stroke-width: 1; } svg line.grid { stroke: #eee; stroke-width: 1; }
p.nodata { color: #777; }
)";

} // namespace

// The paired comparison's table: per rate the pairs, the mean difference
// with its interval, the sign test; then the entries without a partner.
std::string comparisonSection(const PairedComparison& c)
{
    // The differences are B minus A, so a positive mean and the better count both speak for B. The
    // interval is blank unless both its ends are known.
    std::string rows;
    for (const RateComparison& r : c.rates)
        rows += "<tr><td class=\"text\">" + htmlPrintableText(r.group) + "</td><td class=\"text\">"
                + htmlPrintableText(r.kind) + "</td><td class=\"text\">" + htmlPrintableText(r.rate) + "</td><td>"
                + std::to_string(r.pairs) + "</td><td>" + rate(r.meanDifference) + "</td><td>"
                + (r.low && r.high ? rate(r.low) + "&ndash;" + rate(r.high) : std::string()) + "</td><td>"
                + std::to_string(r.better) + " / " + std::to_string(r.worse) + " / " + std::to_string(r.ties)
                + "</td><td>" + rate(r.signTestP) + "</td></tr>\n";
    std::string html = "<table class=\"pooled\"><thead><tr><th>group</th><th>kind</th><th>rate</th><th>pairs</th>"
                       "<th>mean difference (B &minus; A)</th><th>95% interval</th><th>B better / worse / tied</th>"
                       "<th>sign test p</th></tr></thead><tbody>\n"
                       + rows + "</tbody></table>\n";
    if (!c.unpaired.empty()) {
        html += "<p>Without a partner: ";
        for (std::size_t i = 0; i < c.unpaired.size(); ++i)
            html += (i ? ", " : "") + htmlPrintableText(c.unpaired[i]);
        html += ".</p>\n";
    }
    return html;
}


namespace {

// The plots of the pooled page and of figures/, each named as its file and
// drawn (or said to have no data): the rates' bars per group and class with
// their intervals; per group the histograms of the lateral and longitudinal
// errors and of the angles; the precision-recall per group (each entry's
// curve interpolated on recall, then averaged); and with a comparison the
// scatter of B's residue F1 against A's.
std::vector<std::pair<std::string, std::string>> figurePlots(const std::vector<PooledEntry>& entries,
                                                             const std::vector<PooledRate>& rates,
                                                             const PoolSettings& settings,
                                                             const PairedComparison* comparison)
{
    // Both the page and the files in figures/ get their plots from here, so the two show the same
    // ones in the same order.
    std::vector<std::pair<std::string, std::string>> plots;
    plots.emplace_back("residue_f1_bars.svg", groupedBarPlot(rates, "residues", "f1",
                                                             "Residue F1 per group (95% intervals)", "residue F1"));
    plots.emplace_back("detection_rate_bars.svg",
                       groupedBarPlot(rates, "elements", "detectionRate", "Detection rate per group (95% intervals)",
                                      "detection rate"));
    plots.emplace_back("voxel_f1_bars.svg", groupedBarPlot(rates, "map voxels", "f1",
                                                           "Voxel F1 per group (95% intervals)", "voxel F1"));
    // The entries of each group, or all of them.
    std::vector<std::pair<std::string, std::vector<const PooledEntry*>>> groups;
    for (const PooledEntry& e : entries) {
        if (e.state != "done")
            continue;
        std::string label;
        bool inGroup = true;
        for (const std::string& column : settings.groupBy) {
            std::optional<std::string> value;
            // An empty value counts as none, and where a column occurs more than once the last
            // value that isn't empty wins.
            for (const auto& m : e.metadata)
                if (m.first == column && !m.second.empty())
                    value = m.second;
            // In the banded column the number is replaced by its band's name. Bands include their
            // lower end but not their upper, except the last, which includes both: with 0 to 3 and
            // 3 to 5, the values 3 and 5 fall into the second and 6 into none.
            if (value && column == settings.bandColumn && !settings.bands.empty()) {
                std::optional<std::string> band;
                try {
                    // stod throws when the text is no number or is out of range. The exception is
                    // swallowed and the band stays unset, so the entry ends up in no group and the
                    // page is still written.
                    const double v = std::stod(*value);
                    for (std::size_t b = 0; b < settings.bands.size(); ++b)
                        if (v >= settings.bands[b].lo
                            && (v < settings.bands[b].hi || (b + 1 == settings.bands.size() && v == settings.bands[b].hi)))
                            band = settings.bands[b].name;
                } catch (const std::exception&) {
                }
                value = band;
            }
            // An entry lacking one of the columns, or outside all bands, is left out of the
            // grouped plots, though the entries table still lists it.
            if (!value) {
                inGroup = false;
                break;
            }
            label += (label.empty() ? "" : ", ") + *value;
        }
        if (!inGroup)
            continue;
        // Without grouping columns the label stays empty for every done entry, which puts them all
        // into this one group.
        if (label.empty())
            label = "all entries";
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == label; });
        if (found == groups.end()) {
            groups.emplace_back(label, std::vector<const PooledEntry*>());
            found = groups.end() - 1;
        }
        // Pointers into the caller's vector, valid as long as that vector isn't changed; they
        // don't outlive this call.
        found->second.push_back(&e);
    }
    // One empty group keeps the histograms in the list, so that the page says there is no data
    // rather than dropping them silently.
    if (groups.empty())
        groups.emplace_back("all entries", std::vector<const PooledEntry*>());
    const struct {
        const char* file;
        const char* measure;
        const char* title;
        const char* axis;
        // Appended directly to the range in a bar's hover text, hence the space before the length
        // unit and none before the degree sign.
        const char* unit;
    } measures[] = {
        {"lateral_error_", "crossDisplacement", "Lateral error", "lateral error (\xC3\x85)", " \xC3\x85"},
        {"longitudinal_error_", "lengthDisplacement", "Longitudinal error", "longitudinal error (\xC3\x85)",
         " \xC3\x85"},
        {"angle_", "angle", "Angle to the trace", "angle (degrees)", "\xC2\xB0"},
    };
    for (const auto& m : measures)
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // The histogram takes a vector of entries, so the group's are copied, results
            // included, once for each measure.
            std::vector<PooledEntry> members;
            for (const PooledEntry* e : groups[g].second)
                members.push_back(*e);
            // Files are numbered from 1 in the order in which the groups first appear, as a
            // group's name may not do as a file name: lateral_error_1.svg is the first group's.
            plots.emplace_back(std::string(m.file) + std::to_string(g + 1) + ".svg",
                               histogramPlot(members, m.measure, std::string(m.title) + ": " + groups[g].first, m.axis,
                                             m.unit));
        }
    plots.emplace_back("precision_recall_helix.svg", groupPrecisionRecallPlot(groups, "helix"));
    plots.emplace_back("precision_recall_strand.svg", groupPrecisionRecallPlot(groups, "strand"));
    if (comparison)
        plots.emplace_back("compare_scatter.svg",
                           comparisonScatterPlot(*comparison, settings.compareA, settings.compareB));
    return plots;
}

} // namespace

std::vector<std::pair<std::string, std::string>> poolFigures(const std::vector<PooledEntry>& entries,
                                                             const std::vector<PooledRate>& rates,
                                                             const PoolSettings& settings,
                                                             const PairedComparison* comparison)
{
    std::vector<std::pair<std::string, std::string>> figures;
    for (const auto& [name, plot] : figurePlots(entries, rates, settings, comparison)) {
        const std::string svg = standalone(plot);
        // Plots without data have no drawing and so no file; the page still shows their paragraph.
        if (!svg.empty())
            figures.emplace_back(name, svg);
    }
    return figures;
}

std::string poolIndexHtml(const std::vector<PooledEntry>& entries, const std::vector<PooledRate>& rates,
                          const PoolSettings& settings, const PairedComparison* comparison)
{
    const auto count = [&entries](const char* state) {
        return std::count_if(entries.begin(), entries.end(), [state](const PooledEntry& e) { return e.state == state; });
    };
    const long done = static_cast<long>(count("done")), failed = static_cast<long>(count("failed"));
    // Every state other than done and failed counts as missing, so the three numbers add up to the
    // total.
    const long missing = static_cast<long>(entries.size()) - done - failed;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<title>sseval benchmark</title>\n<style>"
                       + std::string(kStyle) + "</style></head><body>\n<h1>sseval benchmark</h1>\n";
    html += "<p class=\"counts\">Entries: " + std::to_string(entries.size()) + ", done: " + std::to_string(done)
            + ", failed: " + std::to_string(failed) + (missing > 0 ? ", missing: " + std::to_string(missing) : "")
            + ".</p>\n";
    // The convention the map figures follow, when one was named.
    for (const PooledEntry& e : entries) {
        // The library's value() throws unless it is called on an object, so a done entry's result
        // must be one. The default is a null, which the test below turns down.
        const json maps = e.state == "done" ? e.result.value("map_metrics", json()) : json();
        if (maps.is_object() && maps.contains("convention") && maps["convention"].is_object()) {
            html += "<p class=\"convention\">Map figures' convention: "
                    + htmlText(maps["convention"].value("description", std::string())) + "</p>\n";
            // Only the first done entry that names a convention is quoted; the others are not
            // compared with it.
            break;
        }
    }
    html += "<h2>Pooled rates</h2>\n<p>Micro: from the counts summed over the entries; macro: the mean and "
            "standard deviation of the entries' own rates.</p>\n"
            + pooledTable(rates);
    if (comparison)
        html += "<h2>Paired comparison</h2>\n<p>" + std::to_string(comparison->pairs.size())
                + " pairs of entries scored by both sides (the same structure and other metadata).</p>\n"
                + comparisonSection(*comparison);
    html += "<h2>Entries</h2>\n" + entriesTable(entries);
    html += "<h2>Plots</h2>\n<p>Per group of entries (the groups of --group-by, or all entries), as in the "
            "folder figures/.</p>\n";
    // Each is either a figure or a no data paragraph, ready to be put into the page as it is; the
    // file names are not needed here.
    for (const auto& plot : figurePlots(entries, rates, settings, comparison))
        html += plot.second;
    return html + "</body></html>\n";
}

} // namespace sseval
