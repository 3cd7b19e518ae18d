/*
 * Reads the points of a detected-stick file and settles how the sticks are found later: as the
 * numbered series the file's name belongs to, or as sheet files cut from it here. All points are
 * loaded first, and the name is searched for a series number only when their spacing shows one
 * chain. When either test fails, the points are written out sheet by sheet and the run state is
 * pointed at the first new file. Points stay in file order, since each gap is measured between
 * neighbours.
 */
#include "driver/StickStage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include "common/Fatal.h"
#include "common/OutputFile.h"
#include "driver/FileSeries.h"
#include "driver/Stages.h"

namespace {

const double kGap = 1.5;
const int kTraceRun = 20;

// Columns count from 1. The line must have at least column - 1 characters, or substr throws; text
// that is no number reads as 0.
double field(const std::string& line, std::size_t column, std::size_t width)
{
    return std::atof(line.substr(column - 1, width).c_str());
}

// Position of the last folder separator in path between `highest` and 1, or 0.
long lastSeparator(const std::string& path, long highest)
{
    // Short names arrive here with a negative bound, which the cast below would turn into a huge
    // search position.
    if (highest < 1)
        return 0;
    const std::size_t found = path.find_last_of("/\\", static_cast<std::size_t>(highest));
    return found == std::string::npos ? 0 : static_cast<long>(found);
}

} // namespace

bool readStickPoints(const std::string& path, std::vector<Coordinate>& points, std::size_t* unusable)
{
    points.clear();
    std::size_t skipped = 0;
    std::ifstream in(path);
    if (!in.is_open())
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // 54 is the last column of z, so all three fields can be cut from a line that passes.
        if (line.compare(0, 4, "ATOM") != 0 || line.size() < 54)
            continue;
        const Coordinate point(field(line, 31, 8), field(line, 39, 8), field(line, 47, 8));
        if (isStorablePoint(point))
            points.push_back(point);
        else
            ++skipped;
    }
    if (unusable != nullptr)
        *unusable = skipped;
    return true;
}

FileSeries stickSeriesOfName(const std::string& stickName)
{
    const long len = static_cast<long>(stickName.size());
    const long p = lastSeparator(stickName, len - 4);
    if (p == len - 4)
        return FileSeries();
    // For out/stick1, of length 10, the separator is at 3 and the bounds passed are 9 and 8, which
    // leaves out the four characters at 4 to 7.
    return scanSeries(stickName, len - 1, p + 5);
}

bool isOneChain(const std::vector<Coordinate>& points)
{
    // A gap is tested only from three points on, so a file of one or two counts as one chain.
    for (std::size_t k = 1; k + 1 < points.size(); ++k)
        if (distance(points[k - 1], points[k]) > kGap)
            return false;
    return true;
}

std::string sheetLine(int serial, const Coordinate& c)
{
    std::ostringstream line;
    // The padding shrinks as the serial grows, so that serials 1 to 999 all end in column 11.
    line << (serial < 10 ? "ATOM      " : serial < 100 ? "ATOM     " : "ATOM    ") << serial
         << "  H   HOH A   1      " << std::fixed << std::setprecision(3) << c.x << "  " << c.y
         << "  " << c.z;
    return line.str();
}

void splitStickFile(const std::vector<Coordinate>& points, const std::string& baseDir,
                    std::ostream& out, std::ostream& err)
{
    if (points.empty())
        return;
    const auto sheetPath = [&baseDir](int n) {
        return baseDir + "/output/sheet_" + std::to_string(n) + ".pdb";
    };
    // The sheets are read back from these files: one that cannot be
    // written ends the run, or the sheets would silently go missing.
    const auto openSheet = [&](int n) {
        auto sheet = std::make_unique<OutputFile>(sheetPath(n), err, "Error: cannot write ");
        if (!sheet->isOpen())
            fatal(1);
        return sheet;
    };
    const auto closeSheet = [](OutputFile& sheet) {
        // Buffered output can still fail when it is flushed, so closing is checked as well as
        // opening.
        if (!sheet.close())
            fatal(1);
    };
    int sheetNumber = 1;
    auto file = openSheet(sheetNumber);
    file->stream() << sheetLine(1, points[0]) << '\n';

    // Lengths of the runs of close points; they only feed the trace.
    std::vector<int> runLength(1, 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k > 0 && distance(points[k - 1], points[k]) > kGap)
            runLength.push_back(0);
        ++runLength.back();
    }
    const auto lengthOf = [&runLength](int r) {
        return r < static_cast<int>(runLength.size()) ? runLength[static_cast<std::size_t>(r)] : 0;
    };

    // pos is the serial of the previous point in the open sheet, next that of the current point.
    // limit, q, rem, wrap and runIndex only shape the printed trace; they never decide where a
    // sheet is cut.
    int pos = 1;
    int limit = 0;
    int q = 0;
    int rem = 0;
    int runIndex = 0;
    bool wrap = false;
    Coordinate prev = points[0];
    for (std::size_t i = 1; i < points.size(); ++i) {
        const int len = lengthOf(runIndex);
        if (i == 1) {
            if (len <= kTraceRun) {
                limit = pos + 1;
            } else {
                // A first run of 45 points gives q = 2 and rem = 5, then rem = 4 and limit = 3.
                // wrap is never cleared, so such a file prints no trace lines at all.
                q = len / kTraceRun;
                rem = len % kTraceRun;
                wrap = true;
                if (rem == 0) {
                    limit = q;
                } else {
                    rem = rem - 1;
                    limit = q + 1;
                }
            }
        }
        int next = pos + 1;
        if (pos == len) {
            runIndex = runIndex + 1;
            limit = next;
            const int following = lengthOf(runIndex);
            if (following > kTraceRun) {
                q = following / kTraceRun;
                rem = following % kTraceRun;
                limit = q;
                if (rem != 0) {
                    rem = rem - 1;
                    limit = q + 1;
                }
            }
        }
        const Coordinate& P = points[i];
        const double d = distance(prev, P);
        // When next is 2 the open sheet holds a single point, and the second joins it however far
        // away it lies.
        if (d > kGap && next != 2) {
            sheetNumber = sheetNumber + 1;
            closeSheet(*file);
            file = openSheet(sheetNumber);
            file->stream() << sheetLine(1, P) << '\n';
            next = 1;
        } else {
            file->stream() << sheetLine(next, P) << '\n';
            if (wrap) {
                if (rem != 0) {
                    limit = limit + q + 1;
                    rem = rem - 1;
                } else {
                    limit = limit + q;
                }
            } else {
                // Prints serial, limit and input index. Runs of 3 and 2 points give 2 2 1, then 3
                // 3 2, then 2 4 4; the point that opens a new sheet prints nothing.
                out << next << " " << limit << " " << i << '\n';
                limit = limit + 1;
            }
        }
        prev = P;
        pos = next;
    }
    closeSheet(*file);

    // The sheet files are read back until a number is missing: pieces left
    // by an earlier run in the same folder would come back as sheets.
    for (int n = sheetNumber + 1;; ++n) {
        std::error_code ec;
        if (!std::filesystem::exists(sheetPath(n), ec))
            break;
        if (!std::filesystem::remove(sheetPath(n), ec)) {
            err << "Error: cannot remove " << sheetPath(n) << std::endl;
            fatal(1);
        }
    }
}

void runStickStage(RunState& state, std::ostream& out, std::ostream& err)
{
    const std::string& stickName = state.stickArg;
    const std::string path = stickName + ".pdb";
    std::vector<Coordinate> points;
    std::size_t unusable = 0;
    if (!readStickPoints(path, points, &unusable)) {
        reportError("Protein", "read", "Unable to open " + path, out);
        fatal(1);
    }
    if (unusable > 0)
        err << "Warning: " << unusable << " points of " << path
            << " have coordinates that are not numbers or reach " << kLargestCoordinate
            << " and were left out" << std::endl;
    if (points.empty()) {
        // Returning here leaves stickSeries and stickFileSplit as they were.
        err << "Warning: no points in stick file " << path << std::endl;
        return;
    }

    // A file of one chain whose name carries a series number (after the four
    // characters that follow its last folder separator) starts a series.
    FileSeries series;
    if (isOneChain(points))
        series = stickSeriesOfName(stickName);
    if (series.number >= 0) {
        state.stickSeries = series;
        return;
    }
    splitStickFile(points, state.baseDir, out, err);
    state.stickFileSplit = true;
    // Must stay in step with the names sheetPath builds in splitStickFile.
    state.stickSeries.prefix = state.baseDir + "/output/sheet_";
    state.stickSeries.number = 1;
    state.stickSeries.suffix = "";
}
