// Axis point files: one PDB-form ATOM line per axis point, so axes can be
// loaded into a molecular viewer beside the structure and the map.
#pragma once

#include <ostream>
#include <string>

#include "geometry/Axis.h"

// True axes: each point a C-alpha of a glycine in chain A.
void writeCAPoints(const Axis& axis, const std::string& path, std::ostream& err);

// Traced axes: each point the hydrogen of a water in chain E.
void writeHOHPoints(const Axis& axis, const std::string& path, std::ostream& err);

// One point line: "ATOM  ", index (5 wide), atom text, residue text, chain,
// index (4 wide), four blanks, then x, y, z with 3 decimals, 9 wide each.
std::string pointLine(std::size_t index, const Coordinate& c, const char* atom,
                      const char* residue, char chain);
