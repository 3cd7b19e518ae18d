/*
 * Turns numbered point files into detections: files are opened in turn until one fails, and the
 * points of each are checked, resampled and named as one detection.
 */
#include "axes/PointSeries.h"

#include "axes/TracedAxes.h"

namespace sseval {

Detection detectionOf(PointFile file, const std::string& path, int number, bool sheet, DetectionSource source,
                      const OutputFiles& files, Sink& sink)
{
    if (file.unusable > 0)
        sink.warning(unusablePointsWarning(file.unusable, path));
    // An empty file only warns: its detection is still returned, so a series gives one detection
    // per opened file.
    if (file.points.empty())
        sink.warning("Warning: no points in " + path + "\n");
    Detection detection;
    detection.source = source;
    // Moved only after the checks above, which need the points still in file.
    detection.axis = std::move(file.points);
    resampleDetectedAxis(detection.axis, kStepSize, path, sink);
    detection.number = number;
    detection.namedSheet = sheet;
    detection.name = files.detectionName(number, sheet, source);
    detection.file = files.detection(number, sheet, source);
    return detection;
}

std::vector<Detection> readPointSeries(FileSeries& series, const std::string& kind,
                                       const std::function<bool(int)>& isSheet, DetectionSource source,
                                       const OutputFiles& files, Sink& sink)
{
    std::vector<Detection> detections;
    if (series.number < 0)
        return detections;
    // The caller's series is advanced and left on the number that did not open: from 1 with files
    // 1, 2 and 4, two detections return and number ends at 3.
    for (const int first = series.number;; ++series.number) {
        const std::string path = series.path(".pdb");
        PointFile file = readPointFile(path, kDetectionColumns);
        if (!file.opened) {
            if (series.number == first)
                sink.warning("Warning: no " + kind + " files found: " + path + "\n");
            return detections;
        }
        detections.push_back(
            detectionOf(std::move(file), path, series.number, isSheet(series.number), source, files, sink));
    }
}

} // namespace sseval
