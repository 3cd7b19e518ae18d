// Evaluating a detector on one structure: the true structure, the detected
// helices (a density map or a numbered series of point files) and the
// detected sticks (a series of point files, or one file of several sheets)
// in; the run's whole result out. Nothing is written and nothing printed:
// the command line writes the axis files, the console account, the report
// and the other outputs from the result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sseval/MRC.h"
#include "sseval/MapConvention.h"
#include "sseval/Result.h"
#include "sseval/Sink.h"
#include "sseval/Structure.h"

namespace sseval {

struct EvaluationInputs {
    // The true structure, named as the command line's first argument names
    // it: a path without extension (x reads x.pdb, or else x.pdb.gz, x.cif,
    // x.cif.gz, x.mmcif). Its folder is where the axis files are named.
    std::string trueStructure;
    // The structure already read: used instead of reading trueStructure,
    // which then only names the folder.
    std::optional<TrueStructure> structure;

    // The detected helices: "Empty"; a path without extension whose ".mrc"
    // file is a density map; or the first file of a numbered series of point
    // files, without ".pdb" (the rightmost 0 or 1 of the name is the number).
    std::string detectedHelices = kEmptyInput;
    // A map already read (as MRC::read leaves it): used as the detected
    // helices; detectedHelices then only gives the series number its traces
    // are numbered from.
    std::optional<MRC> helixMap;

    // The detected sticks: "Empty"; a point file without ".pdb" whose name
    // carries a series number and whose points form one chain (the first
    // file of a series); or a point file of several sheets, cut at the gaps
    // between its points.
    std::string detectedSticks = kEmptyInput;

    // The report's path, only recorded in the result.
    std::string report = kEmptyInput;

    // A map of detected strands (sheets), a path without ".mrc", or "" for
    // none: read as the detected-helix map is, for the map figures only.
    std::string sheetMap;
    // A sheet map already read (as MRC::read leaves it): used as the sheet
    // map; sheetMap then only names it in the result.
    std::optional<MRC> sheetMapValues;

    // A map of detected nucleic acids, a path without ".mrc" (or a ".npy"
    // array), or "" for none: its voxels scored against the structure's
    // nucleotides (--nucleic-map).
    std::string nucleicMap;

    // A detector's two masks, helix and sheet map files named with their
    // ".mrc" (--masks), or empty: the first is the detected helices (given
    // as "Empty"), the second the sheet map (sheetMap then unset).
    std::vector<std::string> masks;

    // A detector's voxel lists (--voxels, --sheet-voxels), or "": a text
    // file of one voxel a line, or a PDB file of one pseudo-atom a voxel.
    // The first gives the detected helices (given as "Empty"), the second
    // the sheet map.
    std::string voxels;
    std::string sheetVoxels;

    // A built atomic model (a PDB or mmCIF file, gzipped or not, named with
    // its extension), or "" for none: its helices and strands are the
    // detections, and its residues are scored against the true ones.
    std::string model;
};

struct EvaluationSettings {
    ChainSelection chains; // the chains of the true structure to read (by default the first)
    SecondarySource secondaryStructure = SecondarySource::Records;
    DsspSettings dssp; // how mkdssp runs for --ss dssp and --ss auto (its time limit)
    // A folder of the run's own for its files (--outdir), where the stick
    // traces have names of their own; "" for the folder "output" under the
    // true structure's folder, with the tool's usual names.
    std::string outputFolder;
    MapGrouping grouping; // how a detected-helix map's voxels are grouped (by default as the tool always has)
    MatchRules matching;  // how elements and detections are paired (by default as the tool always has)
    // The maps' voxel, residue and segment figures (always with a sheet map).
    bool mapMetrics = false;
    // The strand detections traced from the sheet map (a sheet map or a
    // class map's strand class), one line per strand, in place of a stick
    // file (--sheet-axes).
    bool sheetAxes = false;
    std::optional<double> sheetLevel; // the sheet map's level in its own units; else as the grouping's level
    // Where a built model's helices and strands come from: its records, DSSP,
    // or DSSP for its chains without records (--model-ss). Its residues'
    // states are DSSP's unless the records are asked for.
    SecondarySource modelSecondary = SecondarySource::Auto;
    // The columns of a voxel list (--voxel-columns, such as
    // "x=1,y=2,z=3,label=4,helix=5"); "" for x, y, z, label in that order.
    std::string voxelColumns;
    // How the map figures define their truth (--convention and its
    // ingredients); none for the default, which the outputs do not name.
    std::optional<MapConvention> mapConvention;
    // Whether --ss was given: eight-state conventions imply --ss dssp
    // unless it was.
    bool secondaryGiven = false;
    // The map whose grid a NumPy array given as a map lies on (--npy-grid):
    // its size, voxel size and origin.
    std::string npyGrid;
    // Whether the run's files will be written. An evaluation whose files are
    // not (the Python module without an outdir) names none: no detection has
    // a file, messages name traces by their names, and the result has no
    // output folder.
    bool writesFiles = true;
    // Asked between the stages (and between grouping, splitting and tracing
    // a map): true ends the evaluation with the Failure "Error: interrupted"
    // (status 130), so a caller can stop a long one. None: never asked.
    std::function<bool()> interrupted;
};

// Runs the stages of an evaluation in their fixed order: the detected-helix
// map is read and prepared, the stick file examined, the true structure read
// and its axes built, the detections read or traced, and every true element
// matched. Messages that belong to the moment go to sink. Throws a Failure
// (the message, the exit status and how it is shown) for an input it cannot
// go on with, memory running out included.
RunResult evaluate(EvaluationInputs inputs, const EvaluationSettings& settings, Sink& sink);

// The same without messages.
RunResult evaluate(EvaluationInputs inputs, const EvaluationSettings& settings = EvaluationSettings());

// Reads a density map as evaluate reads one (a file that cannot be used
// throws the reader's Failure).
MRC readMap(const std::string& path, Sink& sink);

} // namespace sseval
