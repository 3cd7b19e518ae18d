// Detections given as point files: each file of a numbered series (or each
// sheet a stick file was cut into) read, resampled and named as a detection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "axes/FileSeries.h"
#include "axes/OutputFiles.h"
#include "axes/PointFiles.h"
#include "sseval/Result.h"
#include "sseval/Sink.h"

namespace sseval {

// The detection of the points read from path (the name its warnings give):
// resampled at the run's step, numbered `number`, named as a sheet or a
// helix. Points that could not be stored, a file without points and an axis
// too long to resample are warned about.
Detection detectionOf(PointFile file, const std::string& path, int number, bool sheet, DetectionSource source,
                      const OutputFiles& files, Sink& sink);

// Reads the point files of a series from its current number on, advancing
// it, until a file cannot be opened; when that is the first file, the series
// is warned about as missing ("no <kind> files found"). A series that was not
// found names no file. isSheet(number) tells how each is named.
std::vector<Detection> readPointSeries(FileSeries& series, const std::string& kind,
                                       const std::function<bool(int)>& isSheet, DetectionSource source,
                                       const OutputFiles& files, Sink& sink);

} // namespace sseval
