// The axis files of a run, written from its result under the output folder:
// the sheet files a stick file was cut into, one file per true axis (and the
// two parts of a bent helix), one per detection.
#pragma once

#include <ostream>

#include "sseval/Result.h"

// Writes the files in the order the run makes them: sheets, true axes,
// detections. A true-axis or detection file that cannot be written is
// warned about on err and the rest go on. A sheet file that cannot be
// written, or one left by an earlier run (numbered beyond the last) that
// cannot be removed, throws a Failure: the folder would hold sheets that
// are not this run's.
void writeAxisFiles(const RunResult& result, std::ostream& err);
