// The result of one evaluation, as values: the true elements of the
// structure with their axes, the detections with theirs, every comparison
// the matching made (each figure and each step its account shows), the match
// of each true element, the helix specificity and the summary figures.
// Computing fills it; the console account, the report, the axis files and
// every other output are written from it.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sseval/Axis.h"
#include "sseval/MapKind.h"
#include "sseval/MapMetrics.h"
#include "sseval/ModelMetrics.h"
#include "sseval/Protein.h"
#include "sseval/Summary.h"

namespace sseval {

enum class ElementKind { Helix, Strand };

// A true helix whose axis turns between 0.68 and 1.5708 rad from end to end:
// it is matched by its part before the first bend, and the part after its
// last bend is matched on its own.
struct BentHelix {
    Axis whole;           // the whole axis, lengthened and resampled
    Axis beforeFirstBend; // the part matched as the element
    Axis afterLastBend;   // running from the far end back to the bend
};

// One helix or strand record of the true structure.
struct TrueElement {
    ElementKind kind = ElementKind::Helix;
    std::string chain;
    int firstResidue = 0; // author residue numbers
    int lastResidue = 0;
    char firstICode = ' '; // and insertion codes, ' ' for none
    char lastICode = ' ';
    int firstIndex = 0; // positions of those residues in the structure's residues
    int lastIndex = 0;
    Axis axis;                    // the axis matched: lengthened (helices) and resampled at 0.1
    bool tooShortForAxis = false; // a helix of 4 residues or fewer: reported without a trace
    std::optional<BentHelix> bent;

    // The axis as its file holds it: the whole axis of a bent helix.
    const Axis& wholeAxis() const { return bent ? bent->whole : axis; }
    // Its residues as outputs name them: chain, first and last residue with
    // their insertion codes ("A:23-34", "U:37A-40").
    std::string residues() const
    {
        const auto residue = [](int number, char iCode) {
            return std::to_string(number) + (iCode == ' ' || iCode == '\0' ? std::string() : std::string(1, iCode));
        };
        return chain + ":" + residue(firstResidue, firstICode) + "-" + residue(lastResidue, lastICode);
    }
};

// Which input a detection came from.
enum class DetectionSource { Helices, Sticks };

// One detected element: a point file of a series, a voxel group of a map or
// a piece of a stick file.
struct Detection {
    DetectionSource source = DetectionSource::Helices;
    Axis axis;               // resampled at 0.1, in the order it was read or fitted
    int number = 0;          // the number in its axis file's name
    bool namedSheet = false; // named traceSheet<number>, not traceHelix<number>
    std::string name;        // its axis file's name: traceHelix7, traceSheet12, stickTrace3
    // Its axis file; none when another detection's file of the same name
    // holds the points (a detected-helix trace named as a sheet and the stick
    // trace of the same number, without a folder of the run's own).
    std::optional<std::string> file;
    std::optional<int> mapLabel; // the label of its voxels, in a labelled map
};

// The seven numbers of one comparison of a true axis with a detection.
struct AxisPairMetrics {
    double lengthTrueAxis = 0.0;
    double lengthDetectedAxis = 0.0;
    double lengthMatched = 0.0;
    double twoWayDistance = 0.0;
    double crossDisplacement = 0.0;
    double lengthDisplacement = 0.0;
    double lengthErrorProportion = 0.0;
};

// One comparison of a true axis p with a detection's axis q: its figures and
// the steps its account shows.
struct Comparison {
    bool reversed = false;   // q was taken in reverse of its order in the detection
    bool turned = false;     // q was turned round for this comparison ("Reversed this helix.")
    bool measurable = true;  // both axes have points; otherwise every figure is NaN
    std::size_t trueAnchor = 0;     // the closest pair: its point on p
    std::size_t detectedAnchor = 0; // and on q
    Coordinate trueClosest;
    Coordinate detectedClosest;
    double overlapStart = 0.0; // a: the overlap of both axes along the arc from the anchors
    double overlapEnd = 0.0;   // b
    std::size_t truePoints = 0;
    std::size_t detectedPoints = 0;
    bool endedEarly = false;      // q ended before p: the stretch s stopped short
    bool noOverlap = false;       // b - a is 0: the lateral error is not a number
    bool nearWholeLength = false; // s spans nearly all of both: lengthMatched is the shorter length
    AxisPairMetrics metrics;
    // The angle between the principal directions of p and q, in degrees
    // from 0 to 90; not a number when either has fewer than two points.
    double angle = std::numeric_limits<double>::quiet_NaN();
};

// A detection compared with a true element during the matching.
struct Candidate {
    int detection = 0;
    std::optional<Comparison> element; // the element's axis against it (their centres lie close)
    std::optional<Comparison> farPart; // a bent helix's part after the bend against it
};

// The best match of the part after the last bend of a bent helix.
struct FarPartMatch {
    std::optional<int> detection; // none when no detection came close
    double crossDisplacement = 0.0;
    double lengthDisplacement = 0.0;
};

// What the matching found for one true element.
struct ElementMatch {
    bool considered = false; // the matching looked for a detection for it (strands only without detected helices)
    bool compared = false;   // it has an axis with points, so detections were compared with it
    Coordinate centre;       // of its axis: the midpoint of its ends
    std::vector<Candidate> candidates; // in detection order
    std::optional<int> trace; // the detection kept for it, if any
    bool measured = false;   // reported with that detection: the measurement below
    Comparison measurement;  // its axis against the kept detection, as the report measures it
    double trueAxisLength = 0.0; // reported in place of the figures when not measured
    std::optional<FarPartMatch> farPart; // for a bent helix
};

// Non-helix residues of the true structure close to the detections.
struct Specificity {
    std::vector<int> falsePositives; // per detection: the residues close to it
    int nonHelixResidues = 0;
    int nearResidues = 0; // close to any detection
    // The share of non-helix residues close to no detection, in percent; not
    // a number without non-helix residues.
    double percent() const;
};

struct MatchResult {
    std::vector<ElementMatch> elements; // per true element
    Specificity specificity;
    // Per detection: whether it runs reversed once the matching and the
    // report's measurements are done (each comparison turns it to run with
    // the true axis it is compared with); pictures draw it that way.
    std::vector<char> endsReversed;
};

// A detection is compared with a true element only when their centres lie
// closer than this, in angstrom (unless --gate says otherwise).
constexpr double kCentreGate = 9.0;
// A detection is kept for a true element only with a lateral error below
// this, in angstrom (unless --max-lateral says otherwise).
constexpr double kLateralLimit = 9.0;

// How the matching pairs true elements with detections.
struct MatchRules {
    double centreGate = kCentreGate;     // compared only when the centres lie closer
    double lateralLimit = kLateralLimit; // kept only with a lateral error below this
    std::optional<double> maxAngle;      // kept only at this angle or below, in degrees
    // Each detection kept for at most one element: the assignment of least
    // total lateral error (an element left without one counting as the
    // lateral limit), instead of the element-by-element choice.
    bool oneToOne = false;
};

// How the voxels of a detected-helix map are grouped into detections.
struct MapGrouping {
    std::optional<double> level;         // the grouping level, in the map's units
    std::optional<double> levelFraction; // or this fraction of the way up the map's values (0.5 by default)
    bool labels = false; // the values are element labels: each positive integer one group
    bool split = false;  // a group holding several elements is split, and the tracing rules follow the voxel size
    // What the map holds (--map-kind): none to tell it from the values when
    // `kindFromValues` is set or the groups are split, and else to read it as
    // a density, as the tool always has.
    std::optional<MapKind> kind;
    bool kindFromValues = false; // --map-kind auto
    // A class map's values (--classes): the helix class is traced, the
    // strand class is the sheet map of the map figures; none for no class
    // map.
    std::optional<int> helixClass;
    std::optional<int> strandClass;
    std::optional<int> nucleicClass; // scored against the structure's nucleic acids, as voxels
    bool classes() const { return helixClass.has_value() || strandClass.has_value(); }
};

// What the inputs of a run turned out to be.
// The word an unused input is named by, as the command line's arguments
// name it. A name, not a marker: a map file named "Empty.mrc" is still read
// as the detected helices, as the command line has always done.
inline constexpr const char* kEmptyInput = "Empty";

// Whether an input's name says it is not used.
inline bool isEmptyInput(const std::string& name)
{
    return name == kEmptyInput;
}

enum class HelixInput { Empty, PointFiles, Map, Model };
enum class StickInput { Empty, Series, SplitFile, SheetAxes, Model };

struct RunInputs {
    // The four arguments as given (the report only recorded: an evaluation
    // writes nothing).
    std::string trueStructure;
    std::string detectedHelices = kEmptyInput;
    std::string detectedSticks = kEmptyInput;
    std::string report = kEmptyInput;
    std::string trueStructurePath;         // the file the structure was read from
    std::string trueStructureKind = "pdb"; // "pdb", "pdb.gz", "mmcif" or "mmcif.gz"
    std::string baseDir;                   // the true structure's folder, ending with a separator
    std::string outputFolder;              // the run's own folder for its files (--outdir), "" for baseDir/output
    bool namesFiles = true;                // the run names its output folder and files (false: none is written)
    std::vector<std::string> chains;       // the chains of the true structure read
    std::string secondaryStructure = "records"; // where its helices and strands came from: records, dssp or auto
    HelixInput helices = HelixInput::Empty;
    StickInput sticks = StickInput::Empty;
    bool helixNumberingFromOne = false; // the detected-helix series starts at 1
    int helixSeriesEnd = -1; // the helix series' number once read: one past its last file (-1 without a series)
    std::optional<std::string> mapPath; // the map read, when the helices were one
    std::optional<std::string> modelPath; // the built model read, when the detections came from one
    double mapGroupingLevel = 0.0;      // its grouping threshold, in the file's units
    MapGrouping mapGrouping;            // how its voxels were grouped
    std::optional<MapKind> mapKind;     // what it was read as, when its kind was asked or told (else a density)
    Coordinate mapVoxelSize;            // its voxel size along x, y and z, in angstrom
    Coordinate mapOrigin;               // the position of its first voxel, in angstrom
    MatchRules matchRules;              // how the matching paired elements and detections
    std::optional<std::string> sheetMapPath; // the sheet map read (--sheet-map), for the map figures
};

struct RunResult {
    RunInputs inputs;
    Protein structure;                // the true structure as read
    std::vector<TrueElement> elements; // helices first, then strands
    std::vector<Detection> detections; // detected helices first, then detected sticks
    // The pieces a stick file was cut into, as its sheet files hold them.
    std::vector<std::vector<Coordinate>> stickSheets;
    MatchResult matching;
    RunSummary summary;
    std::optional<MapMetrics> mapMetrics; // the maps' voxel, residue and segment figures (--map-metrics)
    std::optional<ModelMetrics> modelMetrics; // a built model's residue figures (--model)

    int helixCount() const
    {
        int n = 0;
        for (const TrueElement& e : elements)
            n += e.kind == ElementKind::Helix;
        return n;
    }
};

} // namespace sseval
