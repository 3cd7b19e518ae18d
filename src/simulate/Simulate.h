// The perfect-detector simulator: the density map that a detector finding
// exactly the chosen elements of a structure would write, as a Gaussian of
// each heavy atom of their residues on a regular grid. Also the command line
// of the sseval-simulate program, which reads the structure files sseval
// reads (PDB or mmCIF, gzipped or not) and the chains it chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sseval/Coordinate.h"
#include "sseval/MRC.h"
#include "sseval/Protein.h"
#include "sseval/Sink.h"

namespace sseval {

// Residues numbered first..last (author numbers) of one chain.
struct ResidueRange {
    std::string chain;
    int first = 0;
    int last = 0;
};

struct SimulateOptions {
    ChainSelection chains;              // the chains of the structure to read (by default the first)
    std::string elements = "helices"; // which records' residues: none, helices, strands or both
    std::vector<ResidueRange> residues; // more residues, by number
    double resolution = 6.0;            // angstrom: the full width at half maximum of an atom
    double voxel = 1.0;                 // angstrom
    std::optional<double> margin;       // angstrom around the atoms; 3 sigma, at least 5, when unset
    double noise = 0.0;                 // standard deviation of Gaussian noise added to every voxel
    std::uint64_t seed = 1;             // of the noise
};

// The standard deviation of an atom's Gaussian: the resolution taken as its
// full width at half maximum, resolution / (2 sqrt(2 ln 2)).
double gaussianSigma(double resolution);

// The margin around the atoms: the option's, or 3 sigma and at least 5.
double gridMargin(const SimulateOptions& options);

// The exit status of a command line that cannot be used.
constexpr int kBadUsage = 2;

// The most voxels a simulated map may hold: 2^28, 1 GiB of values (the
// simulator holds them twice while it writes them). With MRC::MAXLEN - 1
// along each axis, the most sseval reads, this bounds the grid.
constexpr std::size_t kMaxSimulatedVoxels = std::size_t(1) << 28;

// The chosen elements, each as the positions of the heavy atoms (all but
// hydrogens) of its residues: one per helix or strand record the options
// choose, one per residue range. A range of a chain that was not read
// throws a Failure (status kBadUsage).
std::vector<std::vector<Coordinate>> chosenElements(const Protein& protein, const SimulateOptions& options);

// The map of the elements, on a grid of options.voxel covering their atoms
// with the margin. An element's density is the sum over its atoms of
// exp(-r^2 / 2 sigma^2) (each atom reaching 3 sigma), scaled to a peak of 1,
// as a perfect detector is equally sure of every element; a voxel takes the
// greatest of the elements' densities, so that elements stay apart as they
// are in the structure. Then the noise is added. Throws a Failure (status
// 1), before anything is allocated, for an atom whose position is not
// finite, a grid of more than MRC::MAXLEN - 1 voxels along an axis or more
// than kMaxSimulatedVoxels in all, and an origin beyond 32-bit numbers; and,
// once the map is made, for a value that is not finite, so that a map
// returned can be written as it is.
void simulateMap(const std::vector<std::vector<Coordinate>>& elements, const SimulateOptions& options, MRC& map);

// The map sseval-simulate makes for args (args[0] the program name, then
// its options and the structure, without a map path), in memory and not
// written, as MRC::read gives the file it would write (its header's dmax the
// greatest value); the structure's warnings go to sink. Throws the Failures of the
// command line (a usage fault with status kBadUsage).
MRC simulateMapOf(const std::vector<std::string>& args, Sink& sink);

// The sseval-simulate command line (args[0] the program name): reads the
// structure, writes the map, says what it wrote on out. Returns the exit
// status: 0 done, 1 an input that cannot be read, a map that cannot be made
// (too large, out of memory) or written, or a map path naming the structure
// file, 2 bad usage.
int runSimulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sseval
