// The run state: everything a comparison run keeps from its start to its
// end, owned by the driver and handed to each stage in turn.
#pragma once

#include <string>
#include <vector>

#include "axes/TracedAxes.h"
#include "compare/Matching.h"
#include "driver/FileSeries.h"
#include "geometry/Axis.h"
#include "map/MRC.h"
#include "protein/Protein.h"

// Where the true helices and strands come from: the file's records, DSSP,
// or DSSP only for a chain without records.
enum class SecondarySource { Records, Dssp, Auto };

struct RunState {
    // The four arguments as given.
    std::string trueArg;
    std::string helixArg;
    std::string stickArg;

    std::string baseDir; // ends with a folder separator; every output path starts with it
    FileSeries helixSeries;
    FileSeries stickSeries;
    bool helixInputIsMap = false;
    bool helixInputEmpty = false;
    bool stickInputEmpty = false;
    bool helixNumberingFromOne = false;
    std::string reportPath;
    bool reportRequested = false;

    // How the true structure is read: the chain ("" for the first one), where
    // its helices and strands come from, and the file it was read from.
    std::string trueChain;
    SecondarySource secondarySource = SecondarySource::Records;
    std::string trueStructurePath;
    std::string trueStructureKind = "pdb"; // "pdb", "pdb.gz", "mmcif" or "mmcif.gz"

    // One axis per traced element, in the order produced: detected helices
    // first, then detected sticks. Every one of them takes part in the matching.
    std::vector<Axis> tracedAxes;
    std::vector<TracedAxisFile> tracedFiles; // the file of each traced axis, in the same order
    bool stickFileSplit = false;            // the stick file was cut into sheet files

    // The true structure and its axes: one per helix record, then one per
    // strand record. A bent helix is listed by its part before the bend.
    Protein trueProtein;
    std::vector<char> tooShortForAxis; // 1 marks a helix too short for a real axis
    std::vector<Axis> trueAxes;
    std::vector<Axis> bentHelixAxes;  // the whole axis of each bent helix
    std::vector<Axis> bentHelixParts; // per bent helix: the part before the first bend, then the part after the last
    std::vector<int> bentHelixIndices;
    bool anyBentHelix = false;

    // The detected-helix map, read and prepared when the helix argument names
    // one; it lives until the end of the run.
    MRC helixMap;
    double mapGroupingLevel = 0.0; // the grouping threshold in the map file's units, once grouped

    // What the matching found, once it has run.
    MatchResult matches;

    // Number of true helices; 0 until the true structure is read.
    int nHelix() const { return static_cast<int>(trueProtein.helices.size()); }
};
