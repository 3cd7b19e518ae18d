// The stages of an evaluation, in their fixed order.
#include "sseval/Evaluate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <tuple>

#include "axes/FileSeries.h"
#include "axes/OutputFiles.h"
#include "axes/PointFiles.h"
#include "axes/PointSeries.h"
#include "axes/SheetAxes.h"
#include "axes/StickSplit.h"
#include "axes/TracedAxes.h"
#include "axes/TrueAxes.h"
#include "compare/MapMetrics.h"
#include "compare/Matching.h"
#include "map/GroupSplit.h"
#include "map/NpyArray.h"
#include "map/ShapeSplit.h"
#include "map/VoxelList.h"
#include "map/VoxelGrouping.h"
#include "protein/Dssp.h"
#include "protein/NucleicAcids.h"
#include "protein/StructureFile.h"
#include "protein/TextInput.h"
#include "sseval/Outputs.h"
#include "sseval/Failure.h"
#include "sseval/MapKind.h"

namespace sseval {

namespace {

// What the stages hand on to each other besides the result.
struct Run {
    explicit Run(const char*& doingNow) : doing(doingNow) {}
    RunResult result;
    OutputFiles files{"./"};
    FileSeries helixSeries;
    FileSeries stickSeries;
    std::optional<MRC> map;
    double mapLevel = 0.5;      // the level its voxels were grouped at, on its prepared values
    MapGrouping grouping;       // how its voxels are grouped: the settings' grouping, with the map's kind applied
    bool mapNamedByFile = false; // the detected-helix argument named the map's file, ".mrc" and all
    bool splitByShape = false;   // its groups are split by their shape (no valleys between its elements)
    // Where a mask's surface runs between its voxels, in the map's units:
    // halfway between its two values (a mask is grouped at its upper one).
    std::optional<double> maskBoundary;
    std::optional<MRC> sheetMap; // for the map figures, and the strand traces of --sheet-axes
    std::vector<Detection> sheetTraces; // the strands traced from the sheet map (--sheet-axes)
    std::vector<Detection> modelStrands; // the strands of a built model (--model)
    std::optional<MRC> nucleicMap;       // a class map's nucleic-acid class as a mask (--classes ...,nucleic=N), or --nucleic-map
    std::string nucleicMapPath;          // the file of --nucleic-map
    std::vector<std::string> fileChains; // the true structure's file's chains of amino acids, when it was read by its first
    std::optional<double> sheetLevel;   // the sheet map's level, once worked out (sheetMapLevel)
    const char*& doing; // the stage running, for a message when memory runs out
    std::function<bool()> interrupted; // asked between the stages: true ends the run

    // Ends the run when its caller asks it to stop.
    void checkpoint() const
    {
        if (interrupted && interrupted())
            throw Failure::line("Error: interrupted", 130);
    }
};

// A density map made ready for grouping and measuring: its values divided
// by their maximum, the faint ones set to 0.
void normalizeAndFilter(MRC& map, Sink& sink)
{
    sink.progress("Normalizing the map ...\n\n");
    map.normalize();
    sink.progress("Filtering the map ...\n\n");
    map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())));
}

// Whether a detected-helix argument names a map file itself: it ends in
// ".mrc" and opens (only asked when the argument with ".mrc" added does not).
bool namesMapFile(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".mrc") == 0 && canOpen(name);
}

// A map of 1 where the class map holds the class and 0 elsewhere, on its grid.
MRC classMask(const MRC& classes, int value)
{
    const float* stored = classes.stored();
    std::vector<float> mask(classes.voxelCount());
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = stored[i] == static_cast<float>(value) ? 1.0f : 0.0f;
    MRC map;
    SilentSink quiet;
    map.assign(classes.nx(), classes.ny(), classes.nz(), mask.data(),
               Coordinate(classes.apixX, classes.apixY, classes.apixZ), classes.origin(), quiet);
    return map;
}

std::string levelText(double level)
{
    std::ostringstream text;
    text << level;
    return text.str();
}

// The map's kind, given or told from its stored values, applied to the run's
// grouping before the values are scaled: a probability map is grouped at 0.5
// and above (split by shape when it has plateaus), a mask at its upper value
// (split by shape), labels one group per label; a class map becomes the mask
// of its helix class (split by shape), and its strand class the sheet map. The kind found is said on the error stream. Without --map-kind,
// --classes or --split the map is a density, as it always was, and nothing
// is said.
void applyMapKind(Run& run, EvaluationInputs& inputs, Sink& sink)
{
    MapGrouping& grouping = run.grouping;
    RunInputs& in = run.result.inputs;
    if (grouping.classes()) {
        in.mapKind = MapKind::Classes;
        std::string said = "Map kind: classes; helix class " + std::to_string(*grouping.helixClass)
                           + " traced as a mask";
        if (grouping.strandClass) {
            inputs.sheetMapValues = classMask(*run.map, *grouping.strandClass);
            inputs.sheetMap = in.mapPath.value_or(inputs.detectedHelices) + " strand class "
                              + std::to_string(*grouping.strandClass);
            said += ", strand class " + std::to_string(*grouping.strandClass) + " the sheet map";
        }
        if (grouping.nucleicClass) {
            run.nucleicMap = classMask(*run.map, *grouping.nucleicClass);
            said += ", nucleic class " + std::to_string(*grouping.nucleicClass) + " scored as voxels";
        }
        *run.map = classMask(*run.map, *grouping.helixClass);
        grouping.level = 1.0;
        run.splitByShape = true;
        run.maskBoundary = 0.5;
        sink.warning(said + "\n");
        return;
    }
    if (grouping.labels || (!grouping.kind && !grouping.kindFromValues && !grouping.split))
        return;
    const MapKindFound found = findMapKind(*run.map);
    MapKind kind = grouping.kind.value_or(found.kind);
    // A level given reads a map told to be labels as a density at that level.
    if (!grouping.kind && kind == MapKind::Labels && (grouping.level || grouping.levelFraction))
        kind = MapKind::Density;
    in.mapKind = kind;
    std::string said = std::string("Map kind: ") + mapKindName(kind) + (grouping.kind ? "" : " (from its values)");
    switch (kind) {
    case MapKind::Probability:
        if (!grouping.level && !grouping.levelFraction)
            grouping.level = 0.5;
        // A smooth probability has valleys between its elements, and is
        // split by them as a density is; plateaus have only necks.
        run.splitByShape = grouping.kind ? true : found.plateaus;
        break;
    case MapKind::Mask:
        run.splitByShape = true;
        if (!grouping.level && !grouping.levelFraction) {
            // The upper value, or halfway up a map that holds more than two.
            const double level = found.kind == MapKind::Mask ? found.high : 0.5 * (found.low + found.high);
            if (level > 0.0)
                grouping.level = level;
        }
        run.maskBoundary = 0.5 * (static_cast<double>(found.low) + static_cast<double>(found.high));
        break;
    case MapKind::Labels:
        grouping.labels = true;
        sink.warning(said + "; each label is one detection\n");
        return;
    case MapKind::Density:
    case MapKind::Classes:
        break;
    }
    if (grouping.level)
        said += "; voxels at or above " + levelText(*grouping.level) + " are grouped";
    sink.warning(said + "\n");
}

// A detector's two masks (--masks): the helix mask becomes the detected
// helices, named by its file, and the sheet mask the sheet map.
void takeMaskPair(EvaluationInputs& inputs)
{
    if (inputs.masks.empty())
        return;
    if (inputs.masks.size() != 2)
        throw Failure::line("Error: --masks takes two map files, the helix mask and the sheet mask");
    if (!isEmptyInput(inputs.detectedHelices) || inputs.helixMap)
        throw Failure::line("Error: --masks gives the detected helices from its first mask: give Empty for the "
                            "detected helices, not " + inputs.detectedHelices);
    if (!inputs.sheetMap.empty() || inputs.sheetMapValues)
        throw Failure::line("Error: the second mask of --masks is the sheet map: give no sheet map too");
    const auto withExtension = [](const std::string& path) {
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".mrc") == 0 ? path : path + ".mrc";
    };
    for (const std::string& mask : inputs.masks) {
        const std::string file = withExtension(mask);
        if (!canOpen(file))
            throw Failure::line("Error: cannot open the mask " + file).unopened(file);
    }
    inputs.detectedHelices = withExtension(inputs.masks[0]);
    const std::string sheet = withExtension(inputs.masks[1]);
    inputs.sheetMap = sheet.substr(0, sheet.size() - 4);
}

// A detector's voxel lists (--voxels, --sheet-voxels) made into the maps
// they stand for: a class's probabilities a probability map; labels alone a
// class map (named labels by their own numbers, numbered ones by
// --classes); the sheet list's strand probabilities or strand class the
// sheet map.
void takeVoxelLists(Run& run, EvaluationInputs& inputs, EvaluationSettings& settings, Sink& sink)
{
    if (inputs.voxels.empty() && inputs.sheetVoxels.empty())
        return;
    run.doing = "reading the voxel lists";
    const VoxelColumns columns =
        settings.voxelColumns.empty() ? VoxelColumns() : VoxelColumns::parse(settings.voxelColumns);
    MapGrouping& grouping = settings.grouping;
    const auto folderOf = [](const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    };
    const auto named = [&](const VoxelMaps& maps, const std::string& path) {
        if (maps.hasLabels && !maps.namedLabels && !grouping.classes())
            throw Failure::line("Error: " + path + ": its labels are numbers: say which class each is with --classes "
                                "helix=N,strand=M");
    };
    bool sheetTaken = false;
    if (!inputs.voxels.empty()) {
        if (!isEmptyInput(inputs.detectedHelices) || inputs.helixMap)
            throw Failure::line("Error: --voxels gives the detected helices from its voxel list: give Empty for the "
                                "detected helices, not " + inputs.detectedHelices);
        VoxelMaps maps = readVoxelList(inputs.voxels, columns);
        sink.progress("Voxel list " + inputs.voxels + ": " + std::to_string(maps.voxels) + " voxels on a grid of "
                      + std::to_string(maps.labels.nx() > 0 ? maps.labels.nx() : maps.helix ? maps.helix->nx() : 0)
                      + " x " + std::to_string(maps.labels.ny() > 0 ? maps.labels.ny() : maps.helix ? maps.helix->ny() : 0)
                      + " x " + std::to_string(maps.labels.nz() > 0 ? maps.labels.nz() : maps.helix ? maps.helix->nz() : 0)
                      + "\n");
        if (maps.helix) {
            inputs.helixMap = std::move(*maps.helix);
            if (!grouping.kind && !grouping.kindFromValues)
                grouping.kind = MapKind::Probability;
            if (maps.strand && inputs.sheetVoxels.empty() && inputs.sheetMap.empty()) {
                inputs.sheetMapValues = std::move(*maps.strand);
                inputs.sheetMap = inputs.voxels + " strand probabilities";
                sheetTaken = true;
            }
        } else if (maps.hasLabels) {
            named(maps, inputs.voxels);
            if (maps.namedLabels && !grouping.classes()) {
                grouping.helixClass = kHelixLabel;
                grouping.strandClass = kStrandLabel;
                const float* stored = maps.labels.stored();
                if (std::find(stored, stored + maps.labels.voxelCount(), static_cast<float>(kNucleicLabel))
                    != stored + maps.labels.voxelCount())
                    grouping.nucleicClass = kNucleicLabel;
            }
            grouping.kind = MapKind::Classes;
            grouping.level.reset();
            inputs.helixMap = std::move(maps.labels);
            sheetTaken = grouping.strandClass.has_value();
        } else {
            throw Failure::line("Error: " + inputs.voxels + ": it gives no helix probability and no labels: name "
                                "the columns with --voxel-columns");
        }
        inputs.detectedHelices = folderOf(inputs.voxels) + "voxels1";
        run.result.inputs.mapPath = inputs.voxels;
    }
    if (!inputs.sheetVoxels.empty()) {
        if (sheetTaken || !inputs.sheetMap.empty() || inputs.sheetMapValues)
            throw Failure::line("Error: --sheet-voxels gives the sheet map: the detected helices' voxel list or "
                                "--sheet-map gives one already");
        VoxelMaps maps = readVoxelList(inputs.sheetVoxels, columns);
        if (maps.strand) {
            inputs.sheetMapValues = std::move(*maps.strand);
        } else if (maps.hasLabels) {
            named(maps, inputs.sheetVoxels);
            const int strand = maps.namedLabels ? kStrandLabel : grouping.strandClass.value_or(-1);
            if (strand < 0)
                throw Failure::line("Error: " + inputs.sheetVoxels + ": say which label is the strand class with "
                                    "--classes helix=N,strand=M");
            inputs.sheetMapValues = classMask(maps.labels, strand);
        } else {
            throw Failure::line("Error: " + inputs.sheetVoxels + ": it gives no strand probability and no labels: "
                                "name the columns with --voxel-columns");
        }
        inputs.sheetMap = inputs.sheetVoxels;
    }
}

// Whether an argument names a NumPy array file: it ends in ".npy".
bool namesArrayFile(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".npy") == 0;
}

// A NumPy array read onto the grid of the map --npy-grid names.
MRC readArrayMap(const std::string& path, const EvaluationSettings& settings, Sink& sink)
{
    if (settings.npyGrid.empty())
        throw Failure::line("Error: " + path + " is a NumPy array, with no grid of its own: give the map it was "
                            "computed from with --npy-grid MAP.mrc");
    if (!canOpen(path))
        throw Failure::line("Error: cannot open the array " + path).unopened(path);
    const MRC grid = readMap(settings.npyGrid, sink);
    return readNpyOnGrid(path, grid);
}

// Detected helices, before the true structure: a density map is read and
// prepared at once; its name, or that of the first point file, gives the
// helix series.
void prepareHelixInput(Run& run, EvaluationInputs& inputs, const EvaluationSettings& settings, Sink& sink)
{
    run.doing = "reading the detected-helix map";
    RunInputs& in = run.result.inputs;
    const std::string& name = inputs.detectedHelices;
    if (inputs.helixMap) {
        run.map = std::move(inputs.helixMap);
    } else if (isEmptyInput(name)) {
        return;
    } else if (canOpen(name + ".mrc")) {
        run.map = readMap(name + ".mrc", sink);
        in.mapPath = name + ".mrc";
    } else if (namesMapFile(name)) {
        // The argument names the map file itself: its traces are numbered
        // as its name without ".mrc" numbers them, from 1 when that has no
        // series number.
        run.map = readMap(name, sink);
        in.mapPath = name;
        run.mapNamedByFile = true;
    } else if (namesArrayFile(name)) {
        // A NumPy array on the grid of --npy-grid, named as a map file is.
        run.map = readArrayMap(name, settings, sink);
        in.mapPath = name;
        run.mapNamedByFile = true;
    }
    run.grouping = settings.grouping;
    if (run.map)
        applyMapKind(run, inputs, sink);
    if (run.map && run.grouping.labels) {
        // Labels are taken as they stand: neither scaled nor filtered.
        in.helices = HelixInput::Map;
    } else if (run.map) {
        in.helices = HelixInput::Map;
        normalizeAndFilter(*run.map, sink);
    } else {
        in.helices = HelixInput::PointFiles;
    }
    const MapGrouping& grouping = settings.grouping;
    if (!run.map && (grouping.level || grouping.levelFraction || grouping.labels || grouping.split))
        sink.warning("Warning: --level, --level-fraction, --labels and --split group the voxels of a map; the "
                     "detected helices are no map, so they do nothing\n");
    if (run.mapNamedByFile) {
        const std::string stem = name.substr(0, name.size() - 4);
        run.helixSeries = helixSeriesOfName(stem);
        if (run.helixSeries.number < 0)
            run.helixSeries = FileSeries{stem, 1, ""};
    } else {
        run.helixSeries = isEmptyInput(name) ? FileSeries() : helixSeriesOfName(name);
    }
    in.helixNumberingFromOne = run.helixSeries.number == 1;
}

// The sheet map, for the map figures: read and prepared as the detected-helix
// map is, without a word on the console.
void prepareSheetMap(Run& run, EvaluationInputs& inputs, const EvaluationSettings& settings)
{
    if (inputs.sheetMap.empty() && !inputs.sheetMapValues)
        return;
    run.doing = "reading the sheet map";
    SilentSink quiet;
    std::string path = inputs.sheetMap;
    if (inputs.sheetMapValues) {
        run.sheetMap = std::move(inputs.sheetMapValues);
        if (path.empty())
            path = "sheets";
    } else if (namesArrayFile(path)) {
        run.sheetMap = readArrayMap(path, settings, quiet);
    } else {
        path += ".mrc";
        run.sheetMap = readMap(path, quiet);
    }
    normalizeAndFilter(*run.sheetMap, quiet);
    run.result.inputs.sheetMapPath = path;
}

// A map of detected nucleic acids (--nucleic-map), read and prepared as the
// sheet map is, for its voxel figures.
void prepareNucleicMap(Run& run, const EvaluationInputs& inputs, const EvaluationSettings& settings)
{
    if (inputs.nucleicMap.empty())
        return;
    if (run.nucleicMap)
        throw Failure::line("Error: --nucleic-map and the nucleic class of --classes both give the nucleic-acid "
                            "map: give one of them");
    run.doing = "reading the nucleic-acid map";
    SilentSink quiet;
    std::string path = inputs.nucleicMap;
    if (namesArrayFile(path)) {
        run.nucleicMap = readArrayMap(path, settings, quiet);
    } else {
        path += ".mrc";
        run.nucleicMap = readMap(path, quiet);
    }
    normalizeAndFilter(*run.nucleicMap, quiet);
    run.nucleicMapPath = path;
}

// Detected sticks: a stick file of one chain whose name carries a series
// number starts a series; any other is cut into sheets.
void examineStickFile(Run& run, const std::string& stickName, Sink& sink)
{
    run.doing = "reading the stick file";
    RunInputs& in = run.result.inputs;
    if (isEmptyInput(stickName))
        return;
    in.sticks = StickInput::Series;
    const std::string path = stickName + ".pdb";
    const PointFile file = readPointFile(path, kStickColumns);
    if (!file.opened)
        throw Failure::modelBanner("Protein", "read", "Unable to open " + path).unopened(path);
    if (file.unusable > 0)
        sink.warning(unusablePointsWarning(file.unusable, path));
    if (file.points.empty()) {
        sink.warning("Warning: no points in stick file " + path + "\n");
        return;
    }
    if (isOneChain(file.points)) {
        run.stickSeries = stickSeriesOfName(stickName);
        if (run.stickSeries.number >= 0)
            return;
    }
    const StickSplit split = splitSticks(file.points);
    sink.progress(splitTrace(runLengths(file.points), split.startsSheet));
    run.result.stickSheets = split.sheets;
    in.sticks = StickInput::SplitFile;
}

// A structure read by its first chain alone from a file of more chains of
// amino acids is said once, with the chains left and how to read them: a
// detection of the whole complex would otherwise score its other chains'
// elements as false traces without a word.
void warnOfChainsNotRead(const std::vector<std::string>& fileChains, const std::vector<std::string>& read, Sink& sink)
{
    std::vector<std::string> left;
    for (const std::string& chain : fileChains)
        if (std::find(read.begin(), read.end(), chain) == read.end())
            left.push_back(chain);
    if (left.empty() || read.empty())
        return;
    sink.warning("Warning: the true structure holds " + std::to_string(read.size() + left.size())
                 + " chains of amino acids and only the first, " + chainsNamed(read) + ", is read; "
                 + chainsNamed(left) + (left.size() == 1 ? " is" : " are") + " not: --chain all reads every chain\n");
}

// True structure: read (unless given), and its axes built.
void buildTrueStructure(Run& run, EvaluationInputs& inputs, const EvaluationSettings& settings, Sink& sink)
{
    run.doing = "reading the true structure";
    TrueStructure structure = inputs.structure ? std::move(*inputs.structure)
                                               : readTrueStructure(inputs.trueStructure, settings.chains,
                                                                   settings.secondaryStructure, sink, settings.dssp);
    RunResult& result = run.result;
    result.inputs.trueStructurePath = structure.path;
    result.inputs.trueStructureKind = structure.kind;
    result.structure = std::move(structure.protein);
    result.inputs.chains = result.structure.chainIDs();
    warnOfChainsNotRead(structure.fileChains, result.inputs.chains, sink);
    run.fileChains = structure.fileChains;
    const SecondarySource source = settings.secondaryStructure;
    const Protein& protein = result.structure;
    if (source == SecondarySource::Records && !protein.AAs.empty() && protein.helices.empty()
        && protein.sheets.empty())
        sink.warning("Warning: no helix or strand records for " + chainsNamed(result.inputs.chains)
                     + " of the true structure, so no true elements; --ss auto or --ss dssp takes them from DSSP\n");
    result.inputs.secondaryStructure = source == SecondarySource::Dssp   ? "dssp"
                                       : source == SecondarySource::Auto ? "auto"
                                                                         : "records";
    result.elements = buildTrueElements(result.structure, sink);
}

// The figures of a default grouping level that leaves fewer than two groups
// to trace while the bulk of the map stands well above a lower level: a few
// extreme voxels have set the maximum the level is half of.
void warnOfLevel(const MRC& map, const VoxelGroups& groups, Sink& sink)
{
    if (groups.groupCount >= 2) {
        int large = 0;
        for (int g = 0; g < groups.groupCount && large < 2; ++g)
            large += static_cast<std::size_t>(groups.groupSize[static_cast<std::size_t>(g)]) > kMinTracedGroup;
        if (large >= 2)
            return;
    }
    const LevelCheck check = checkLevel(map, groups, kMinTracedGroup);
    // The maximum stands at least twice as high as the bulk's top, and the
    // bulk alone would make groups.
    if (check.largeGroups >= 2 || !(check.greatest >= 2.0 * check.bulkTop)
        || !(check.suggestedLevel < groups.densityThreshold) || check.voxelsAboveSuggested < 2 * (kMinTracedGroup + 1))
        return;
    const double scale = static_cast<double>(map.dmax());
    std::ostringstream warning;
    warning << "Warning: the grouping level " << groups.densityThreshold * scale << " (halfway up to the map's maximum "
            << check.greatest * scale << ") leaves " << check.largeGroups << " voxel group"
            << (check.largeGroups == 1 ? "" : "s") << " large enough to trace, while " << check.voxelsAboveSuggested
            << " voxels stand above " << check.suggestedLevel * scale
            << " (half the value the map's top 0.1% of voxels reach): a few extreme voxels may set the maximum; "
               "--level "
            << check.suggestedLevel * scale << " groups at that level\n";
    sink.warning(warning.str());
}

// The threshold on the prepared values that groups the voxels at or above a
// level in the map's units: the level prepared as the values are, and the
// next value below it, since a voxel takes part when it is strictly above.
double atOrAbove(const MRC& map, double level)
{
    const float prepared = static_cast<float>(level) / map.valueScale();
    return static_cast<double>(std::nextafter(prepared, -std::numeric_limits<float>::infinity()));
}

// The voxel groups of the map, by the run's grouping: at the default level,
// a level given in the map's units (or by its kind) or as a fraction, or by
// label; split when asked, by shape (a mask, a class map, a probability map
// with plateaus) or by the valleys of the values. A labelled
// map's groups are the detector's own elements: the bent-helix cut is made
// at a level on a map split by its values only.
VoxelGroups groupMap(const MRC& map, const MapGrouping& grouping, bool byItsShape,
                     const std::optional<double>& maskBoundary, const std::vector<TrueElement>& elements, Sink& sink,
                     const Run& run)
{
    if (grouping.labels)
        return labelGroups(map);
    const bool byShape = grouping.split && byItsShape;
    const std::optional<GroupCut> cut = byShape ? std::nullopt : bentHelixCut(elements);
    // The map's values are divided by its maximum: so is a level in its units.
    const double threshold = grouping.level           ? atOrAbove(map, *grouping.level)
                             : grouping.levelFraction ? fractionDensityThreshold(map, *grouping.levelFraction)
                                                      : computeDensityThreshold(map);
    VoxelGroups groups = groupVoxels(map, threshold, cut, sink);
    if (!grouping.level && !grouping.levelFraction)
        warnOfLevel(map, groups, sink);
    run.checkpoint();
    if (byShape) {
        // A mask's surface lies halfway between its values, below the level
        // of its upper value; a probability map's at the level.
        std::optional<double> boundary;
        if (maskBoundary)
            boundary = std::min(*maskBoundary / static_cast<double>(map.valueScale()), groups.densityThreshold);
        groups = splitByShape(map, groups, ShapeSplitRule(), boundary);
    }
    else if (grouping.split)
        groups = splitGroups(map, groups, sink);
    return groups;
}

// Detected helices, after the true structure: traced from the map's voxel
// groups, or read from point files, of which the first nHelix are helices
// and the rest sheets.
// The most traces a map gives a run, unless it has more than a tenth as
// many true elements.
constexpr std::size_t kMostTraces = 100000;

void detectHelices(Run& run, const std::string& helixName, Sink& sink)
{
    const MapGrouping& grouping = run.grouping;
    run.doing = "tracing the detected helices";
    RunResult& result = run.result;
    RunInputs& in = result.inputs;
    const int nHelix = result.helixCount();
    if (run.map) {
        // A series name that does not open as a map is only mentioned. A name
        // without a series names no file.
        const std::string path = run.helixSeries.path(".mrc");
        if (in.mapPath && !run.mapNamedByFile && (run.helixSeries.number < 0 || !canOpen(path)))
            sink.progress("Could not open " + path + "\n");
        sink.progress("Grouping voxels ...\n");
        const VoxelGroups groups =
            groupMap(*run.map, grouping, run.splitByShape, run.maskBoundary, result.elements, sink, run);
        run.checkpoint();
        // The threshold is on the normalised values: in the file's own units it
        // is that times the maximum they were divided by. Labels stand as read.
        // A level given is grouped at or above, just below it: the level
        // itself is recorded, and the map figures count at or above it.
        const bool levelGiven = grouping.level && !grouping.labels;
        run.mapLevel = levelGiven ? *grouping.level / static_cast<double>(run.map->dmax()) : groups.densityThreshold;
        in.mapGroupingLevel = grouping.labels ? groups.densityThreshold
                              : levelGiven    ? *grouping.level
                                              : groups.densityThreshold * static_cast<double>(run.map->dmax());
        in.mapGrouping = grouping;
        in.mapVoxelSize = Coordinate(run.map->apixX, run.map->apixY, run.map->apixZ);
        in.mapOrigin = run.map->origin();
        const TraceNaming naming{run.files, nHelix, in.helixNumberingFromOne, in.namesFiles};
        const TraceRules rules = grouping.split ? TraceRules::forVoxel(*run.map) : TraceRules();
        // Each group large enough becomes a trace and an axis file: a map of
        // a million labels, or of noise, would write a million. The traces a
        // run takes are bounded, the bound said.
        std::size_t traced = 0;
        for (int g = 0; g < groups.groupCount; ++g)
            traced += static_cast<double>(groups.groupSize[static_cast<std::size_t>(g)]) > rules.minimumVoxels;
        const std::size_t most = std::max<std::size_t>(kMostTraces, 10 * result.elements.size());
        if (traced > most)
            throw Failure::line("Error: the map gives " + std::to_string(traced) + " voxel groups to trace, more than "
                                + std::to_string(most) + " (" + std::to_string(kMostTraces)
                                + ", or 10 for each true element): it is no map of detected elements (are its "
                                  "values labels, or noise?)");
        result.detections = traceGroups(*run.map, groups, naming, kStepSize, run.helixSeries.number, sink, rules);
    } else if (in.helices == HelixInput::PointFiles) {
        if (run.helixSeries.number < 0) {
            sink.warning("Warning: no detected-helix files found: " + helixName
                         + " has no series number (a 0 or 1)\n");
        } else {
            const int first = run.helixSeries.number;
            result.detections = readPointSeries(
                run.helixSeries, "detected-helix", [first, nHelix](int number) { return number - first >= nHelix; },
                DetectionSource::Helices, run.files, sink);
        }
    }
    in.helixSeriesEnd = run.helixSeries.number;
}

// The maps' figures, when asked for (or a sheet map given); then the maps are
// let go. The sheet map is cut at --sheet-level, or as the grouping cuts the
// detected-helix map (--level in its own units, --level-fraction of its
// values, or halfway up).
// The sheet map's level on its prepared values: its own (--sheet-level), or
// the detected-helix map's grouping rule applied to it. Worked out once: the
// default rule reads the whole map.
double sheetMapLevel(Run& run, const EvaluationSettings& settings)
{
    if (!run.sheetLevel) {
        const MRC& map = *run.sheetMap;
        const MapGrouping& grouping = run.grouping;
        const double scale = static_cast<double>(map.dmax());
        run.sheetLevel = settings.sheetLevel     ? *settings.sheetLevel / scale
                         : grouping.level         ? *grouping.level / scale
                         : grouping.levelFraction ? fractionDensityThreshold(map, *grouping.levelFraction)
                                                  : computeDensityThreshold(map);
    }
    return *run.sheetLevel;
}

// The strand detections of --sheet-axes: the sheet map's voxels grouped at
// its level, each group's strands found by their spacing (strandLines), each
// strand a stick trace of points 1 angstrom apart.
void traceSheetAxes(Run& run, const EvaluationSettings& settings, Sink& sink)
{
    if (!settings.sheetAxes)
        return;
    run.doing = "tracing the strands of the sheet map";
    RunInputs& in = run.result.inputs;
    if (!run.sheetMap)
        throw Failure::line("Error: --sheet-axes traces the strands of a sheet map: give --sheet-map NAME or the "
                            "strand class of --classes");
    if (in.sticks != StickInput::Empty)
        throw Failure::line("Error: --sheet-axes gives the strand detections from the sheet map: give Empty for "
                            "the detected sticks, not " + in.detectedSticks);
    in.sticks = StickInput::SheetAxes;
    SilentSink quiet;
    // Sheets that touch are cut apart at their necks first: one direction
    // across the strands holds for one sheet, not for several.
    // A level given (--sheet-level, --level, or a kind's: a class mask's 1)
    // takes the voxels at or above it, as it does on the detected-helix map.
    double level = sheetMapLevel(run, settings);
    if (settings.sheetLevel || run.grouping.level)
        level = std::nextafter(level, -std::numeric_limits<double>::infinity());
    const VoxelGroups groups = splitByShape(*run.sheetMap, groupVoxels(*run.sheetMap, level, std::nullopt, quiet));
    const std::vector<StrandLine> lines = strandLines(*run.sheetMap, groups);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int number = static_cast<int>(k) + 1;
        // The strand's curve, each piece cut into steps of at most 1 angstrom.
        const std::vector<Coordinate>& curve = lines[k].points;
        PointFile points;
        points.points.push_back(curve.front());
        for (std::size_t c = 1; c < curve.size(); ++c) {
            const Coordinate step = curve[c] - curve[c - 1];
            const double length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
            const int pieces = std::max(1, static_cast<int>(std::ceil(length)));
            for (int i = 1; i <= pieces; ++i) {
                const double t = static_cast<double>(i) / pieces;
                points.points.push_back(
                    Coordinate(curve[c - 1].x + t * step.x, curve[c - 1].y + t * step.y, curve[c - 1].z + t * step.z));
            }
        }
        const std::string name = run.files.detectionName(number, true, DetectionSource::Sticks);
        run.sheetTraces.push_back(
            detectionOf(std::move(points), name, number, true, DetectionSource::Sticks, run.files, sink));
    }
}

// The states of a structure's residues, per residue: DSSP's letters from one
// run of mkdssp on its file (its chains read, beside the neighbours whose
// hydrogen bonds count), or 'H', 'E' and ' ' from its records.
ResidueStates statesOf(const Protein& protein, const std::string& path, bool byDssp,
                       const std::vector<std::string>& neighbours, const DsspSettings& dssp)
{
    ResidueStates states(protein.AAs.size());
    if (!byDssp) {
        for (std::size_t r = 0; r < protein.AAs.size(); ++r) {
            const char ss = protein.AAs[r].ss;
            states[r] = ss == 'H' ? 'H' : ss == 'S' ? 'E' : ' ';
        }
        return states;
    }
    const StructureFile file = structureFileAt(path);
    std::string text = readStructureText(path);
    normalizeLineEnds(text);
    DsspRun run;
    run.settings = dssp;
    run.neighbours = neighbours;
    std::map<std::tuple<std::string, int, char>, std::size_t> index;
    for (std::size_t r = 0; r < protein.AAs.size(); ++r) {
        const AA& residue = protein.AAs[r];
        index.emplace(std::make_tuple(residue.chain, residue.seqNum, residue.iCode), r);
    }
    for (const DsspResidue& residue : dsspResidues(text, file.mmcif, path, protein.chainIDs(), run)) {
        const auto found = index.find(std::make_tuple(residue.chain, residue.seqNum, residue.iCode));
        if (found != index.end())
            states[found->second] = residue.letter == '.' || residue.letter == '?' ? ' ' : residue.letter;
    }
    return states;
}

// A built model as the detections (--model): every chain of it read, its
// helices and strands from its records or DSSP, each element's axis, built
// as the true axes are, a trace (helices as detected helices, strands as
// sticks); and its residues scored against the true ones.
void traceModel(Run& run, const EvaluationInputs& inputs, const EvaluationSettings& settings, Sink& sink)
{
    if (inputs.model.empty())
        return;
    run.doing = "reading the built model";
    RunResult& result = run.result;
    RunInputs& in = result.inputs;
    if (!isEmptyInput(in.detectedHelices) || !isEmptyInput(in.detectedSticks))
        throw Failure::line("Error: --model gives the detections from the built model: give Empty for the detected "
                            "helices and sticks, not " + (isEmptyInput(in.detectedHelices) ? in.detectedSticks : in.detectedHelices));
    if (settings.sheetAxes)
        throw Failure::line("Error: --model and --sheet-axes both give the strand detections: give one of them");
    if (!canOpen(inputs.model))
        throw Failure::line("Error: cannot open the built model " + inputs.model).unopened(inputs.model);
    SilentSink quiet;
    ChainSelection every;
    every.all = true;
    const TrueStructure model =
        readStructureFile(structureFileAt(inputs.model), inputs.model, every, settings.modelSecondary, quiet, settings.dssp);
    const std::vector<TrueElement> elements = buildTrueElements(model.protein, quiet);
    int helices = 0, strands = 0;
    for (const TrueElement& element : elements) {
        if (element.tooShortForAxis || element.wholeAxis().empty())
            continue;
        const bool strand = element.kind == ElementKind::Strand;
        const int number = strand ? ++strands : ++helices;
        const DetectionSource source = strand ? DetectionSource::Sticks : DetectionSource::Helices;
        PointFile points;
        points.points = element.wholeAxis();
        const std::string name = run.files.detectionName(number, strand, source);
        Detection detection = detectionOf(std::move(points), name, number, strand, source, run.files, sink);
        (strand ? run.modelStrands : result.detections).push_back(std::move(detection));
    }
    const char* secondary = settings.modelSecondary == SecondarySource::Dssp    ? "dssp"
                            : settings.modelSecondary == SecondarySource::Auto ? "auto"
                                                                                : "records";
    sink.progress("Built model " + inputs.model + ": " + std::to_string(helices) + " helices and "
                  + std::to_string(strands) + " strands traced (" + secondary + ")\n");
    in.helices = HelixInput::Model;
    in.sticks = StickInput::Model;
    in.modelPath = inputs.model;

    run.doing = "scoring the built model's residues";
    const bool byDssp = settings.modelSecondary != SecondarySource::Records;
    const ResidueStates trueStates =
        statesOf(result.structure, in.trueStructurePath, byDssp, run.fileChains, settings.dssp);
    const ResidueStates modelStates = statesOf(model.protein, inputs.model, byDssp, {}, settings.dssp);
    ModelMetrics metrics = measureModel(result.structure, trueStates, model.protein, modelStates);
    metrics.path = inputs.model;
    metrics.secondary = secondary;
    metrics.states = byDssp ? "dssp" : "records";
    result.modelMetrics = std::move(metrics);
}

void mapFigures(Run& run, const EvaluationSettings& settings, Sink& sink)
{
    run.doing = "measuring the maps";
    RunResult& result = run.result;
    if (settings.mapMetrics || run.sheetMap || run.nucleicMap) {
        if (!run.map && !run.sheetMap && !run.nucleicMap) {
            sink.warning("Warning: --map-metrics measures maps, and there is none: the detected helices are no map and "
                         "no --sheet-map was given\n");
        } else {
            ClassMap helix, sheet;
            if (run.map) {
                helix = ClassMap{&*run.map, run.mapLevel, result.inputs.mapGrouping.labels ? 1.0 : run.map->dmax(),
                                 result.inputs.mapPath.value_or(result.inputs.detectedHelices)};
            }
            if (run.sheetMap) {
                const MRC& map = *run.sheetMap;
                sheet = ClassMap{&map, sheetMapLevel(run, settings), static_cast<double>(map.dmax()),
                                 *result.inputs.sheetMapPath};
            }
            // The structure's nucleic acids: detected voxels on them are
            // no false detections far from every atom.
            std::vector<Coordinate> nucleicAtoms;
            if (canOpen(result.inputs.trueStructurePath))
                nucleicAtoms = nucleicAcidAtoms(structureFileAt(result.inputs.trueStructurePath));
            ClassMap nucleic;
            if (run.nucleicMap && run.nucleicMapPath.empty())
                nucleic = ClassMap{&*run.nucleicMap, 0.5, 1.0, helix.file + " nucleic class"};
            else if (run.nucleicMap)
                nucleic = ClassMap{&*run.nucleicMap, computeDensityThreshold(*run.nucleicMap),
                                   static_cast<double>(run.nucleicMap->dmax()), run.nucleicMapPath};
            // Under a convention each residue's class follows its states:
            // DSSP's eight when it names more than H and E and DSSP gave
            // the structure's, else the records' (or DSSP's) H and E.
            std::vector<std::uint8_t> residueClasses;
            const std::optional<MapConvention>& convention = settings.mapConvention;
            if (convention) {
                const Protein& protein = result.structure;
                ResidueStates states(protein.AAs.size());
                if (convention->needsEightStates() && settings.secondaryStructure != SecondarySource::Records)
                    states = statesOf(protein, result.inputs.trueStructurePath, true, run.fileChains, settings.dssp);
                else
                    for (std::size_t r = 0; r < protein.AAs.size(); ++r)
                        states[r] = protein.AAs[r].ss == 'H' ? 'H' : protein.AAs[r].ss == 'S' ? 'E' : ' ';
                residueClasses.resize(protein.AAs.size(), 0);
                for (std::size_t r = 0; r < states.size(); ++r) {
                    const char state = states[r].value_or(' ');
                    residueClasses[r] = convention->helixStates.find(state) != std::string::npos && state != ' ' ? 1
                                        : convention->strandStates.find(state) != std::string::npos && state != ' '
                                            ? 2
                                            : 0;
                }
            }
            result.mapMetrics = measureMaps(result.structure, result.elements, helix, sheet, nucleicAtoms, nucleic,
                                            convention, residueClasses);
        }
    }
    run.map.reset();
    run.sheetMap.reset();
    run.nucleicMap.reset();
}

// Two detections named alike (a detected-helix trace named as a sheet and
// the stick trace of the same number) would write one file, and the later
// write, the stick trace's, stays: the other then has no file of its own.
void claimFiles(std::vector<Detection>& detections, Sink& sink)
{
    std::map<std::string, std::size_t> writer; // the last detection to write each file
    for (std::size_t t = 0; t < detections.size(); ++t)
        writer[detections[t].file.value_or("")] = t;
    for (std::size_t t = 0; t < detections.size(); ++t) {
        const std::size_t last = writer[detections[t].file.value_or("")];
        if (last == t)
            continue;
        sink.warning("Warning: traces " + std::to_string(t + 1) + " and " + std::to_string(last + 1)
                     + " would both be written to " + detections[t].file.value_or("") + ": it holds trace "
                     + std::to_string(last + 1) + ", and trace " + std::to_string(t + 1)
                     + " is in no file (--outdir gives every trace a file of its own)\n");
        detections[t].file.reset();
    }
}

// Detected sticks: every file of the stick series, or every sheet the
// stick file was cut into (read back as its sheet file would be), is a sheet.
void detectSticks(Run& run, Sink& sink)
{
    run.doing = "reading the detected sticks";
    RunResult& result = run.result;
    std::vector<Detection> sticks;
    if (result.inputs.sticks == StickInput::SheetAxes) {
        sticks = std::move(run.sheetTraces);
    } else if (result.inputs.sticks == StickInput::Model) {
        sticks = std::move(run.modelStrands);
    } else if (result.inputs.sticks == StickInput::SplitFile) {
        for (std::size_t k = 0; k < result.stickSheets.size(); ++k) {
            const int number = static_cast<int>(k) + 1;
            std::istringstream text(sheetFileText(result.stickSheets[k]));
            const std::string piece = result.inputs.namesFiles
                                          ? run.files.sheetPiece(number)
                                          : run.files.detectionName(number, true, DetectionSource::Sticks);
            sticks.push_back(detectionOf(readPoints(text, kDetectionColumns), piece, number, true,
                                         DetectionSource::Sticks, run.files, sink));
        }
    } else {
        sticks = readPointSeries(run.stickSeries, "detected-stick", [](int) { return true; },
                                 DetectionSource::Sticks, run.files, sink);
    }
    result.detections.insert(result.detections.end(), std::make_move_iterator(sticks.begin()),
                             std::make_move_iterator(sticks.end()));
    if (result.inputs.namesFiles) {
        claimFiles(result.detections, sink);
    } else {
        for (Detection& detection : result.detections)
            detection.file.reset();
    }
}

// Matching: every true element against the detections near it, then the
// summary figures.
void matchAll(Run& run, const MatchRules& rules)
{
    run.doing = "matching";
    RunResult& result = run.result;
    result.inputs.matchRules = rules;
    MatchSettings settings;
    settings.rules = rules;
    settings.helixInputEmpty = result.inputs.helices == HelixInput::Empty;
    settings.stickInputEmpty = result.inputs.sticks == StickInput::Empty;
    result.matching = matchElements(result.elements, result.detections, result.structure, settings);
    run.doing = "summarizing";
    result.summary = summarizeRun(result);
}

} // namespace

RunResult evaluate(EvaluationInputs inputs, const EvaluationSettings& given, Sink& sink)
{
    const char* doing = "starting";
    try {
        Run run(doing);
        RunInputs& in = run.result.inputs;
        in.trueStructure = inputs.trueStructure;
        takeMaskPair(inputs);
        // Voxel lists become maps, with the kinds they are read as.
        EvaluationSettings settings = given;
        takeVoxelLists(run, inputs, settings, sink);
        in.detectedHelices = inputs.detectedHelices;
        in.detectedSticks = inputs.detectedSticks;
        in.report = inputs.report;
        in.baseDir = baseDirOf(inputs.trueStructure);
        in.outputFolder = settings.outputFolder;
        in.namesFiles = settings.writesFiles;
        run.files = OutputFiles::of(in);
        run.interrupted = settings.interrupted;

        prepareHelixInput(run, inputs, settings, sink);
        run.checkpoint();
        prepareSheetMap(run, inputs, settings);
        prepareNucleicMap(run, inputs, settings);
        examineStickFile(run, inputs.detectedSticks, sink);
        buildTrueStructure(run, inputs, settings, sink);
        run.checkpoint();
        traceModel(run, inputs, settings, sink);
        run.checkpoint();
        detectHelices(run, inputs.detectedHelices, sink);
        run.checkpoint();
        traceSheetAxes(run, settings, sink);
        mapFigures(run, settings, sink);
        run.checkpoint();
        detectSticks(run, sink);
        matchAll(run, settings.matching);
        return std::move(run.result);
    } catch (const std::bad_alloc&) {
        // Unwinding has released the run's memory.
        throw Failure::line(std::string("Error: out of memory while ") + doing);
    }
}

RunResult evaluate(EvaluationInputs inputs, const EvaluationSettings& settings)
{
    SilentSink silent;
    return evaluate(std::move(inputs), settings, silent);
}

MRC readMap(const std::string& path, Sink& sink)
{
    MRC map;
    map.read(path, sink);
    return map;
}

} // namespace sseval
