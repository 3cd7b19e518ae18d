// A ChimeraX scene of a run: a command script (.cxc) that opens the true
// structure as a cartoon, the detection map when there was one (a
// transparent surface at the level the voxels were grouped at), and a BILD
// file beside the script that draws every axis as a chain of cylinders: true
// axes in one colour, kept traces in another, false traces in a third, true
// elements without a trace in grey. Paths are absolute, so the script opens
// from any folder.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "sseval/Result.h"

// The BILD file beside a script: its name with ".cxc" replaced by (or
// followed by) ".bild".
std::string bildPathFor(const std::string& scriptPath);

// The BILD text: for each drawn axis a ".comment" line naming it, its colour,
// then a cylinder between each pair of consecutive points (about one per
// angstrom, the ends kept) and a sphere at each point.
std::string bildScene(const RunResult& result);

// Writes the script and its BILD file, each whole or not at all; false, with
// "Error: cannot write ChimeraX scene <path>" on err, when one cannot be
// written or when a path the script names holds a double quote or a control
// character (a line break there would start a command of its own). The
// script opens the structure file the run read and, when the helices were a
// map, that map at its grouping level.
bool writeChimeraxScene(const RunResult& result, const std::string& scriptPath, std::ostream& err);
