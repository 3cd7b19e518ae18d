/*
 * Cuts an ordered list of points wherever two neighbours lie more than kStickGap apart, and writes
 * a text trace of that cutting. The run lengths count every gap, while the sheets ignore a gap
 * that would leave a single point behind, so the two can disagree. The trace needs both results,
 * taken from the same points, and never looks at the coordinates.
 */
#include "axes/StickSplit.h"

namespace sseval {

namespace {

// The trace follows runs of this many points.
const int kTraceRun = 20;

} // namespace

bool isOneChain(const std::vector<Coordinate>& points)
{
    for (std::size_t k = 1; k + 1 < points.size(); ++k)
        if (distance(points[k - 1], points[k]) > kStickGap)
            return false;
    return true;
}

std::vector<int> runLengths(const std::vector<Coordinate>& points)
{
    // Starting with one zero count means no points give {0}, not an empty list.
    std::vector<int> runLength(1, 0);
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k > 0 && distance(points[k - 1], points[k]) > kStickGap)
            runLength.push_back(0);
        ++runLength.back();
    }
    return runLength;
}

StickSplit splitSticks(const std::vector<Coordinate>& points)
{
    StickSplit split;
    split.startsSheet.assign(points.size(), 0);
    if (points.empty())
        return split;
    // The first sheet is opened here because the loop reads sheets.back() and compares with the
    // point before. It leaves startsSheet[0] at 0.
    split.sheets.push_back({points[0]});
    for (std::size_t i = 1; i < points.size(); ++i) {
        // A gap right after the first point of a sheet does not start another.
        if (distance(points[i - 1], points[i]) > kStickGap && split.sheets.back().size() >= 2) {
            split.startsSheet[i] = 1;
            split.sheets.emplace_back();
        }
        split.sheets.back().push_back(points[i]);
    }
    return split;
}

std::string splitTrace(const std::vector<int>& runLength, const std::vector<char>& startsSheet)
{
    // Past the last run the length is 0, which pos, being at least 1, never equals. Runs of 1 and
    // 2 kept in one sheet get there at i = 2.
    const auto lengthOf = [&runLength](int r) {
        return r < static_cast<int>(runLength.size()) ? runLength[static_cast<std::size_t>(r)] : 0;
    };
    // The count of points (limit) and its step (q, with rem steps of q + 1)
    // follow the run being written; pos is the serial of the last line.
    std::string trace;
    int pos = 1;
    int limit = 0;
    int q = 0;
    int rem = 0;
    int runIndex = 0;
    bool wrap = false;
    for (std::size_t i = 1; i < startsSheet.size(); ++i) {
        const int len = lengthOf(runIndex);
        if (i == 1) {
            if (len <= kTraceRun) {
                limit = pos + 1;
            } else {
                q = len / kTraceRun;
                rem = len % kTraceRun;
                // Decided only at the second point and never undone, so a long first run silences
                // the whole trace, while a later long run only resets limit.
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
                // A following run of 45 gives q = 2 and a remainder of 5, hence limit 3 with rem
                // 4.
                q = following / kTraceRun;
                rem = following % kTraceRun;
                limit = q;
                if (rem != 0) {
                    rem = rem - 1;
                    limit = q + 1;
                }
            }
        }
        // Only the serial restarts; limit carries on. Runs of 3 and 2 cut into two sheets give "2
        // 2 1", "3 3 2" and "2 4 4".
        if (startsSheet[i]) {
            next = 1;
        } else if (wrap) {
            if (rem != 0) {
                limit = limit + q + 1;
                rem = rem - 1;
            } else {
                limit = limit + q;
            }
        } else {
            trace += std::to_string(next) + " " + std::to_string(limit) + " " + std::to_string(i) + "\n";
            limit = limit + 1;
        }
        pos = next;
    }
    return trace;
}

} // namespace sseval
