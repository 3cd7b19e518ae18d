// Small pieces of a run's result built by hand: true elements and
// detections around given axes, for tests of what is worked out or written
// from a RunResult.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sseval/Result.h"

using namespace sseval;

namespace testing_support {

// A true element of this kind along axis.
inline TrueElement trueElement(ElementKind kind, Axis axis)
{
    TrueElement element;
    element.kind = kind;
    element.axis = std::move(axis);
    return element;
}

// A detection along axis from the given input, numbered and named as
// given: its file's name is traceHelix<number> or traceSheet<number>.
inline Detection detection(Axis axis, int number = 0, bool sheet = false, std::string file = "trace",
                           DetectionSource source = DetectionSource::Helices)
{
    Detection d;
    d.source = source;
    d.axis = std::move(axis);
    d.number = number;
    d.namedSheet = sheet;
    d.name = (sheet ? "traceSheet" : "traceHelix") + std::to_string(number);
    d.file = std::move(file);
    return d;
}

// One detection per axis, numbered from 0, named as helices.
inline std::vector<Detection> detectionsAlong(const std::vector<Axis>& axes)
{
    std::vector<Detection> detections;
    for (const Axis& axis : axes)
        detections.push_back(detection(axis, static_cast<int>(detections.size())));
    return detections;
}

} // namespace testing_support
