// A detector's map written as a NumPy array (.npy) with no grid of its own,
// placed on the grid of the map it was computed from: that map's size,
// voxel size and origin.
#pragma once

#include <string>

#include "sseval/MRC.h"

namespace sseval {

// Reads the 3-D array of the .npy file at path (format 1, 2 or 3; little-
// or big-endian integers of 1 to 8 bytes, or 4- or 8-byte reals; a boolean
// array as 0 and 1) as a map on grid's grid. The array's axes are z, y, x
// as a map's values are usually loaded (C order, shape nz, ny, nx), or x,
// y, z in Fortran order. Throws a Failure ("Error: <path>: ...") for a file
// that cannot be opened or is no such array, and for a shape that is not
// the grid's.
MRC readNpyOnGrid(const std::string& path, const MRC& grid);

} // namespace sseval
