/*
 * Holds the table of evaluation options and turns the options given into settings of an
 * EvaluationRequest. Each row joins an option's description to a function that checks and stores
 * its value and, in some rows, to one that checks options against each other. takeOptions keeps
 * the last value given for an option and then walks the rows by rank, not in the order typed,
 * because later checks read what earlier rows stored. Options are identified by pointers into the
 * list that optionTable returns. A refused value is thrown as a usage Failure, and what was stored
 * before it stays in the request.
 */
#include "sseval/Options.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/VoxelList.h"
#include "sseval/Failure.h"

namespace sseval {

namespace {

using Take = void (*)(EvaluationRequest&, const std::string&);
using Settle = void (*)(EvaluationRequest&);

// An option with how its value is taken. Values are taken in the order of
// rank (flags first, then the inputs' options, then the rest, as the
// command line has always checked them), and settle, when there is one,
// checks the options taken so far against each other, whether or not the
// option itself was given.
struct OptionRow {
    // optionTable copies this part out in table order, so an option's position in that list is
    // also its row index here; takeOptions relies on it.
    Option option;
    // Lower ranks run first, and equal ranks run in table order. A function that reads another
    // option's setting needs a higher rank than that option, or the same rank and a later row.
    int rank;
    // A plain function pointer, so the lambdas in the table cannot capture anything: they work on
    // the request and the text alone. Flags are handed a text too and ignore it.
    Take take;
    // Runs straight after this row's own take, so it sees the settings of earlier rows in rank
    // order but nothing taken later.
    Settle settle = nullptr;
};

// The stage after which a front end's betweenStages runs.
constexpr int kInputsRank = 3;

// This only builds the Failure. The caller has to throw it, and the code after a failed check
// counts on that throw to stop.
Failure usage(const std::string& message)
{
    return Failure::usage(message, 1);
}

// The number an option's value gives, which must lie above least (or at
// least least, when it may equal it) and below most (or at most most).
double numberOption(const std::string& name, const std::string& text, double least, bool leastTaken, double most,
                    bool mostTaken, const std::string& range)
{
    // When stod throws, number stays 0, which is in range for --max-angle. It is the zero in used
    // that gets such a text refused.
    double number = 0.0;
    std::size_t used = 0;
    try {
        // stod stops at the first character it cannot use and leaves the count read in used: "9A"
        // gives 9 with 1 of 2 characters used, which the length test below turns down. A text
        // without a number, or with one too large for a double, throws.
        number = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stod also reads "inf" and "nan", hence the isfinite test. The two flags make each end closed
    // or open: --truth-distance passes 0 as open and 20 as closed, so 20 is taken and 0 is not.
    const bool inRange = std::isfinite(number) && (leastTaken ? number >= least : number > least)
                         && (mostTaken ? number <= most : number < most);
    // The empty text needs its own test, because stod throws on it and used is then 0, the same as
    // its size.
    if (text.empty() || used != text.size() || !inRange)
        throw usage("sseval: the option " + name + " takes " + range + ", not " + text);
    return number;
}

// As an open upper end this shuts out no finite number, so options without a maximum pass it.
constexpr double kInfinite = std::numeric_limits<double>::infinity();

double aboveZero(const char* name, const std::string& text)
{
    return numberOption(name, text, 0.0, false, kInfinite, false, "a number above 0");
}

// The classes of --classes: NAME=N pairs joined by commas, each number a
// whole number from 0 to 255 and each name and number given once; helix and
// strand are the classes read, any other name is background.
void takeClasses(EvaluationRequest& request, const std::string& text)
{
    MapGrouping& grouping = request.settings.grouping;
    // Every call throws, so each check below can count on the earlier ones having held.
    const auto refuse = [&text](const std::string& why) {
        throw usage("sseval: the option --classes takes classes such as helix=1,strand=2 (" + why + "), not " + text);
    };
    std::vector<std::string> names;
    std::vector<int> numbers;
    std::size_t start = 0;
    // The test is <= so that an empty last pair is still looked at: in "helix=1," the comma is at
    // 7, start becomes 8, which equals the size, and the empty pair is refused. An empty text is
    // refused the same way. After a last pair without a comma, start is one past the size and the
    // loop ends.
    while (start <= text.size()) {
        // For the last pair find gives npos, and npos + 1 would wrap start round to 0. Capping at
        // the size makes the loop end instead.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string pair = text.substr(start, comma - start);
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0)
            refuse("each class a name=number");
        const std::string name = pair.substr(0, eq);
        const std::string digits = pair.substr(eq + 1);
        // The tests run from left to right, so stoi sees one to three digits only and can neither
        // throw nor overflow. Signs and spaces fail the digit test, but leading zeros pass: 007 is
        // 7.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos
            || std::stoi(digits) > 255)
            refuse("each number a whole number from 0 to 255");
        const int number = std::stoi(digits);
        if (std::find(names.begin(), names.end(), name) != names.end())
            refuse("each name once");
        // Compared as numbers and not as text, so helix=1,strand=01 is refused.
        if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
            refuse("each number once");
        names.push_back(name);
        numbers.push_back(number);
        // The spelling has to match exactly. A name such as coil is checked for its form and for
        // repeats, then dropped without being stored in the request.
        if (name == "helix")
            grouping.helixClass = number;
        else if (name == "strand")
            grouping.strandClass = number;
        else if (name == "nucleic")
            grouping.nucleicClass = number;
        start = comma + 1;
    }
    // strand and nucleic may be left out, helix may not.
    if (!grouping.helixClass)
        refuse("a helix class among them");
    // --labels (rank 0) and --map-kind (rank 7) are already stored at this point. An explicit
    // --map-kind classes passes, while auto or another kind is refused.
    if (grouping.labels || (grouping.kind && grouping.kind != MapKind::Classes) || grouping.kindFromValues)
        throw usage("sseval: --classes reads the map as classes: give no --labels or other --map-kind");
    if (grouping.level || grouping.levelFraction)
        throw usage("sseval: a class map (--classes) takes no --level or --level-fraction");
    // Setting the kind here means that --classes alone is enough, without --map-kind classes
    // beside it.
    grouping.kind = MapKind::Classes;
}

void takeMapKind(EvaluationRequest& request, const std::string& text)
{
    MapGrouping& grouping = request.settings.grouping;
    // auto stores no kind; it only raises the flag that leaves the choice to the map's values.
    if (text == "auto")
        grouping.kindFromValues = true;
    else if (const std::optional<MapKind> kind = mapKindOfName(text))
        grouping.kind = kind;
    else
        throw usage("sseval: the option --map-kind takes auto, density, probability, mask, labels or classes, not "
                    + text);
    // --labels is a flag of rank 0, so it is known by now. An empty optional compares unequal to
    // Labels, so --labels with --map-kind auto is refused too when no kind is set; --map-kind
    // labels passes.
    if (grouping.labels && grouping.kind != MapKind::Labels)
        throw usage("sseval: --labels reads the map as labels: give no other --map-kind");
}

// The convention a run's map figures follow, made on first use from the
// default; an ingredient changed renames a preset.
MapConvention& conventionOf(EvaluationRequest& request)
{
    // Only a missing convention is created, so a preset and the changes already made to it survive
    // later calls.
    if (!request.settings.mapConvention)
        request.settings.mapConvention = MapConvention();
    // Each option that goes through here thereby turns the map figures on without --map-metrics.
    request.settings.mapMetrics = true;
    // The reference is to the convention inside the request, so what a caller assigns through it
    // is stored at once.
    return *request.settings.mapConvention;
}

MapConvention& changedConvention(EvaluationRequest& request)
{
    MapConvention& c = conventionOf(request);
    // A name that already begins with "custom" is kept, so changing two ingredients does not nest
    // the text. The renaming does not look at values: setting an ingredient to what it already was
    // renames the convention as well.
    if (c.name.compare(0, 6, "custom") != 0)
        c.name = "custom (from " + c.name + ")";
    return c;
}

std::string takeStates(const std::string& option, const std::string& value, const std::string& allowed)
{
    // Letters are checked one by one: with HGI allowed, H, GH and HH pass, while h and an empty
    // text do not. The text is returned as given, neither sorted nor rid of repeats.
    if (value.empty() || value.find_first_not_of(allowed) != std::string::npos)
        throw usage("sseval: the option " + option + " takes DSSP's letters of the class (" + allowed + "), not "
                    + value);
    return value;
}

// After the convention's options: eight states need DSSP's assignment, so
// they imply --ss dssp unless --ss was given.
void settleConvention(EvaluationRequest& r)
{
    // Without a convention nothing changes. secondaryGiven was set at rank 1 if --ss was given, so
    // an explicit --ss records stays in force even with eight states.
    const std::optional<MapConvention>& c = r.settings.mapConvention;
    if (c && c->needsEightStates() && !r.settings.secondaryGiven)
        r.settings.secondaryStructure = SecondarySource::Dssp;
}

const std::vector<OptionRow>& rows()
{
    using K = OptionKind;
    using R = OptionRoom;
    // Built on the first call and kept until the program ends. The order of the rows matters: it
    // settles the order among equal ranks and gives the index shared with optionTable.
    static const std::vector<OptionRow> table = {
        {{"--summary", "summary", K::Flag, R::Output, "", "", "after the run, a summary: detection rates, error statistics, residue-level sensitivity, specificity, precision and F1, false traces", "", true},
         0, [](EvaluationRequest& r, const std::string&) { r.outputs.summary = true; }},
        {{"--json", "json", K::Path, R::Output, "FILE", "a file", "the whole result as one JSON document in FILE", "result.json", false},
         10, [](EvaluationRequest& r, const std::string& v) { r.outputs.json = v; }},
        {{"--html", "html", K::Path, R::Output, "FILE", "a file", "a self-contained HTML report: tables and pictures of every axis", "report.html", false},
         10, [](EvaluationRequest& r, const std::string& v) { r.outputs.html = v; }},
        {{"--chimerax", "chimerax", K::Path, R::Output, "FILE.cxc", "a file", "a ChimeraX scene: the structure, the map and every axis (FILE.bild)", "scene.cxc", false},
         10, [](EvaluationRequest& r, const std::string& v) { r.outputs.chimerax = v; }},
        {{"--table", "table", K::Path, R::Output, "FILE.csv", "a file", "a tidy table: one row per true element and per false trace, as pandas.read_csv reads it", "elements.csv", false},
         10, [](EvaluationRequest& r, const std::string& v) { r.outputs.table = v; }},
        {{"--chain", "chain", K::Text, R::Evaluation, "IDS", "a chain ID", "the chains of the true structure to read (author chain IDs): one (A), a list (A,B) or all, every chain with amino-acid residues; the first chain by default", "", true},
         2, [](EvaluationRequest& r, const std::string& v) {
             r.settings.chains = ChainSelection::parse(v);
             // Refused when first() still holds after parsing: reading the first chain is what
             // happens without the option, so giving it has to name something.
             if (r.settings.chains.first())
                 throw usage("sseval: the option --chain needs a chain ID");
         }},
        {{"--outdir", "outdir", K::Path, R::Output, "DIR", "a folder", "write every axis file under DIR (made when missing) instead of the folder output beside the true structure, the stick traces as stickTrace<n>.pdb", "", false},
         3, [](EvaluationRequest& r, const std::string& v) {
             // Rank 3 equals kInputsRank, so this is settled before betweenStages runs.
             if (v.empty())
                 throw usage("sseval: the option --outdir needs a folder");
             r.settings.outputFolder = v;
         }},
        {{"--ss", "ss", K::Text, R::Evaluation, "records|dssp|auto", "records, dssp or auto", "the true helices and strands: from the file's records (the default), from DSSP (mkdssp), or from DSSP only when the chain has no records", "", true},
         1, [](EvaluationRequest& r, const std::string& v) {
             // Tells a typed --ss records from the untouched default. settleConvention may turn
             // the default into Dssp but must leave a typed choice alone.
             r.settings.secondaryGiven = true;
             if (v == "records")
                 r.settings.secondaryStructure = SecondarySource::Records;
             else if (v == "dssp")
                 r.settings.secondaryStructure = SecondarySource::Dssp;
             else if (v == "auto")
                 r.settings.secondaryStructure = SecondarySource::Auto;
             else
                 throw usage("sseval: the option --ss takes records, dssp or auto, not " + v);
         }},
        {{"--dssp-timeout", "dssp_timeout", K::Number, R::Evaluation, "S", "a number", "stop mkdssp and end the run with an error when it has not finished after S seconds (300 by default)", "", true},
         4, [](EvaluationRequest& r, const std::string& v) { r.settings.dssp.timeLimit = aboveZero("--dssp-timeout", v); }},
        {{"--level", "level", K::Number, R::Evaluation, "X", "a number", "group the map's voxels at or above X, in the map's own units (0.5 for a probability map), not halfway up to its maximum", "", true},
         5, [](EvaluationRequest& r, const std::string& v) { r.settings.grouping.level = aboveZero("--level", v); }},
        {{"--level-fraction", "level_fraction", K::Number, R::Evaluation, "F", "a number", "group the map's voxels above the level F of the way up to its maximum (0.5 by default)", "", true},
         6,
         [](EvaluationRequest& r, const std::string& v) {
             // Both ends are open: 0.5 is taken, 0 and 1 are refused.
             r.settings.grouping.levelFraction = numberOption("--level-fraction", v, 0.0, false, 1.0, false, "a number between 0 and 1");
         },
         [](EvaluationRequest& r) {
             // Rank 6 places these checks after --level (5) and the flags --labels and --split
             // (0). They run without --level-fraction too, which is how --labels together with
             // --split alone is caught.
             const MapGrouping& g = r.settings.grouping;
             if (g.level && g.levelFraction)
                 throw usage("sseval: --level and --level-fraction both set the grouping level: give one");
             if (g.labels && (g.level || g.levelFraction || g.split))
                 throw usage("sseval: a labelled map (--labels) takes no --level, --level-fraction or --split");
         }},
        {{"--labels", "labels", K::Flag, R::Evaluation, "", "", "the map's values are element labels (0 = background): each label is one detection", "", true},
         0, [](EvaluationRequest& r, const std::string&) { r.settings.grouping.labels = true; }},
        {{"--split", "split", K::Flag, R::Evaluation, "", "", "split a voxel group that holds touching elements along the valleys of its density, and follow the map's voxel size in the tracing", "", true},
         0, [](EvaluationRequest& r, const std::string&) { r.settings.grouping.split = true; }},
        {{"--map-kind", "map_kind", K::Text, R::Evaluation, "auto|density|probability|mask|labels|classes", "auto, density, probability, mask, labels or classes", "what the map holds: told from its values (auto, the default with --split), a density, a probability per voxel (grouped at 0.5 and above), a mask of two values (grouped at the upper), element labels, or classes (with --classes)", "", true},
         7, takeMapKind},
        {{"--classes", "classes", K::Text, R::Evaluation, "helix=N,strand=M", "classes such as helix=1,strand=2", "the map holds one class number per voxel: the helix class is traced as a mask and the strand class is the sheet map of the map figures; a nucleic class (nucleic=4) is scored against the nucleic acids' voxels; other classes (coil=3, ...) are background", "", true},
         8, takeClasses,
         [](EvaluationRequest& r) {
             // --map-kind classes carries no class numbers of its own. The check waits for this
             // row because at rank 7, where the kind is stored, --classes has not been taken yet.
             const MapGrouping& g = r.settings.grouping;
             if (!g.helixClass && g.kind == MapKind::Classes)
                 throw usage("sseval: --map-kind classes needs --classes, such as --classes helix=1,strand=2");
             // Catches --map-kind labels. The check at rank 6 looks at the --labels flag only and
             // runs before the kind is known.
             if (g.kind == MapKind::Labels && (g.level || g.levelFraction))
                 throw usage("sseval: a labelled map takes no --level or --level-fraction");
         }},
        {{"--max-angle", "max_angle", K::Number, R::Evaluation, "DEG", "a number", "keep no pairing of an element and a trace whose directions differ by more than DEG degrees", "", true},
         9, [](EvaluationRequest& r, const std::string& v) {
             // The lower end is closed here, so 0 is accepted, unlike in the options that go
             // through aboveZero.
             r.settings.matching.maxAngle = numberOption("--max-angle", v, 0.0, true, kInfinite, false, "a number of degrees, 0 or more");
         }},
        {{"--one-to-one", "one_to_one", K::Flag, R::Evaluation, "", "", "keep each trace for at most one element: the pairing of least total lateral error", "", true},
         0, [](EvaluationRequest& r, const std::string&) { r.settings.matching.oneToOne = true; }},
        {{"--gate", "gate", K::Number, R::Evaluation, "A", "a number", "compare a trace with an element only when their centres lie closer than A angstrom (9 by default)", "", true},
         10, [](EvaluationRequest& r, const std::string& v) { r.settings.matching.centreGate = aboveZero("--gate", v); }},
        {{"--max-lateral", "max_lateral", K::Number, R::Evaluation, "A", "a number", "keep a trace for an element only with a lateral error below A angstrom (9 by default)", "", true},
         11, [](EvaluationRequest& r, const std::string& v) { r.settings.matching.lateralLimit = aboveZero("--max-lateral", v); }},
        {{"--map-metrics", "map_metrics", K::Flag, R::Evaluation, "", "", "voxel, residue and segment figures of the maps: precision, recall and F1 of their voxels near the true helices and strands, over levels too, the residues' majority class and the segments found", "", true},
         0, [](EvaluationRequest& r, const std::string&) { r.settings.mapMetrics = true; }},
        {{"--sheet-map", "sheet_map", K::Path, R::Evaluation, "NAME", "a map name", "NAME.mrc, a map of detected strands (sheets), for the map figures (implies --map-metrics)", "", true},
         13,
         [](EvaluationRequest& r, const std::string& v) {
             if (v.empty())
                 throw usage("sseval: the option --sheet-map needs a map name");
             r.inputs.sheetMap = v;
         },
         [](EvaluationRequest& r) {
             // The strand class was stored at rank 8, so both possible sources of the sheet map
             // are known here, in whichever order they were typed.
             if (!r.inputs.sheetMap.empty() && r.settings.grouping.strandClass)
                 throw usage("sseval: the strand class of --classes is the sheet map: give no --sheet-map too");
         }},
        {{"--sheet-level", "sheet_level", K::Number, R::Evaluation, "X", "a number", "cut the sheet map at X, in its own units (else as the detected-helix map's level)", "", true},
         12, [](EvaluationRequest& r, const std::string& v) { r.settings.sheetLevel = aboveZero("--sheet-level", v); }},
        {{"--sheet-axes", "sheet_axes", K::Flag, R::Evaluation, "", "", "trace the strands of the sheet map (--sheet-map, or the strand class of --classes) as the strand detections, one line per strand, in place of a stick file", "", true},
         14, [](EvaluationRequest& r, const std::string&) { r.settings.sheetAxes = true; },
         [](EvaluationRequest& r) {
             // One source is enough: a sheet map, a strand class, masks or either voxel list.
             // Those come in at ranks 8 and 13, so this check needs its rank of 14; any earlier
             // and a valid source could still be unread.
             if (r.settings.sheetAxes && r.inputs.sheetMap.empty() && !r.settings.grouping.strandClass
                 && r.inputs.masks.empty() && r.inputs.voxels.empty() && r.inputs.sheetVoxels.empty())
                 throw usage("sseval: --sheet-axes traces the strands of a sheet map: give --sheet-map NAME or the "
                             "strand class of --classes");
         }},
        {{"--masks", "masks", K::Text, R::Evaluation, "HELIX.mrc,SHEET.mrc", "two map files", "a detector's two masks: HELIX.mrc the detected helices (a mask) and SHEET.mrc the sheet map; give Empty for the detected helices", "", true},
         13,
         [](EvaluationRequest& r, const std::string& v) {
             // Accepts exactly one comma with text on both sides. "h.mrc,s.mrc" splits at 5, while
             // "h.mrc," fails because 5 + 1 reaches its size of 6. A file name that itself
             // contains a comma cannot be given this way.
             const std::size_t comma = v.find(',');
             if (comma == std::string::npos || comma == 0 || comma + 1 >= v.size()
                 || v.find(',', comma + 1) != std::string::npos)
                 throw usage("sseval: the option --masks takes two map files, HELIX.mrc,SHEET.mrc, not " + v);
             // The settings tested here come from ranks 0 to 8 and are complete by now. An
             // explicit --map-kind mask agrees with the option and passes.
             MapGrouping& g = r.settings.grouping;
             if (g.labels || g.classes() || g.kindFromValues || (g.kind && g.kind != MapKind::Mask))
                 throw usage("sseval: --masks reads two masks: give no --labels, --classes or other --map-kind");
             // --sheet-map has the same rank, so its value is known here only because its row
             // stands earlier in the table. With the two rows swapped, both options would be let
             // through together.
             if (!r.inputs.sheetMap.empty())
                 throw usage("sseval: the second mask of --masks is the sheet map: give no --sheet-map too");
             r.inputs.masks = {v.substr(0, comma), v.substr(comma + 1)};
             // Set at rank 13, after the checks of --map-kind and --classes have run, so they
             // never see a kind that came from this option.
             g.kind = MapKind::Mask;
         }},
        {{"--voxels", "voxels", K::Path, R::Evaluation, "FILE", "a voxel list", "a detector's voxel list as the detected helices: one voxel a line (x y z label ..., '#' comments) or a PDB file of voxel pseudo-atoms; a helix probability column gives a probability map, labels alone a class map; give Empty for the detected helices", "", true},
         13, [](EvaluationRequest& r, const std::string& v) {
             if (v.empty())
                 throw usage("sseval: the option --voxels needs a voxel list");
             r.inputs.voxels = v;
         }},
        {{"--sheet-voxels", "sheet_voxels", K::Path, R::Evaluation, "FILE", "a voxel list", "a detector's voxel list as the sheet map: its strand probability column, or its strand class", "", true},
         13, [](EvaluationRequest& r, const std::string& v) {
             if (v.empty())
                 throw usage("sseval: the option --sheet-voxels needs a voxel list");
             // This depends on table order as well: --sheet-map has the same rank and an earlier
             // row.
             if (!r.inputs.sheetMap.empty())
                 throw usage("sseval: --sheet-voxels gives the sheet map: give no --sheet-map too");
             r.inputs.sheetVoxels = v;
         }},
        {{"--voxel-columns", "voxel_columns", K::Text, R::Evaluation, "COLUMNS", "columns such as x=1,y=2,z=3,label=4", "the columns of the voxel lists, from 1: x, y, z, label (or label=none) and the probability columns helix, strand, nucleic (x=1,y=2,z=3,label=4 by default)", "", true},
         13, [](EvaluationRequest& r, const std::string& v) {
             // The parsed columns are dropped and the text is what gets stored, so the setting
             // still has to be parsed where it is used.
             VoxelColumns::parse(v);
             r.settings.voxelColumns = v;
         }},
        {{"--nucleic-map", "nucleic_map", K::Path, R::Evaluation, "NAME", "a map name", "NAME.mrc, a map of detected nucleic acids: its voxels scored against those near the structure's nucleotides (implies --map-metrics)", "", true},
         13, [](EvaluationRequest& r, const std::string& v) {
             if (v.empty())
                 throw usage("sseval: the option --nucleic-map needs a map name");
             r.inputs.nucleicMap = v;
         }},
        {{"--npy-grid", "npy_grid", K::Path, R::Evaluation, "MAP.mrc", "a map file", "the map whose grid a NumPy array (.npy) given as the detected helices or the sheet map lies on: its size, voxel size and origin (the array's axes z, y, x)", "", true},
         13, [](EvaluationRequest& r, const std::string& v) {
             if (v.empty())
                 throw usage("sseval: the option --npy-grid needs a map file");
             r.settings.npyGrid = v;
         }},
        {{"--convention", "convention", K::Text, R::Evaluation, "sseval|emap2secplus|eminfo|cryo2struct", "sseval, emap2secplus, eminfo or cryo2struct", "the map figures' truth as a paper defines it: a preset of the ingredients below (implies --map-metrics; see metrics.md)", "", true},
         11, [](EvaluationRequest& r, const std::string& v) {
             const std::optional<MapConvention> preset = mapConventionNamed(v);
             // An unknown name gives an empty optional, which must be caught before the
             // dereference below.
             if (!preset)
                 throw usage("sseval: the option --convention takes sseval, emap2secplus, eminfo or cryo2struct, not " + v);
             // Replaces the whole convention, its name included. That is why this option has rank
             // 11 and the ingredients rank 12: with --truth-distance 2 --convention eminfo the
             // preset is stored first and its distance then becomes 2, although typed the other
             // way round.
             conventionOf(r) = *preset;
         }},
        {{"--truth-distance", "truth_distance", K::Number, R::Evaluation, "A", "a number", "a voxel is true within A angstrom of an atom of its class (3.0)", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             changedConvention(r).distance = numberOption("--truth-distance", v, 0.0, false, 20.0, true, "a number above 0, at most 20");
         }},
        {{"--truth-atoms", "truth_atoms", K::Text, R::Evaluation, "heavy|backbone|ca", "heavy, backbone or ca", "the atoms that make a voxel true: every heavy atom, the backbone's N, CA, C and O, or the C-alpha", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             // Fetching the convention already renames it and turns the map figures on, before the
             // value is looked at. A refused value therefore leaves those two changes in the
             // request when the Failure is thrown.
             MapConvention& c = changedConvention(r);
             if (v == "heavy")
                 c.atoms = MapConvention::Atoms::Heavy;
             else if (v == "backbone")
                 c.atoms = MapConvention::Atoms::Backbone;
             else if (v == "ca")
                 c.atoms = MapConvention::Atoms::Alpha;
             else
                 throw usage("sseval: the option --truth-atoms takes heavy, backbone or ca, not " + v);
         }},
        {{"--truth-rule", "truth_rule", K::Text, R::Evaluation, "any|nearest|holding", "any, nearest or holding", "a voxel takes the class of any atom within the distance, of the nearest one alone, or of the atoms it holds (the floor of their grid index)", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             MapConvention& c = changedConvention(r);
             if (v == "any")
                 c.rule = MapConvention::Rule::Any;
             else if (v == "nearest")
                 c.rule = MapConvention::Rule::Nearest;
             else if (v == "holding")
                 c.rule = MapConvention::Rule::Holding;
             else
                 throw usage("sseval: the option --truth-rule takes any, nearest or holding, not " + v);
         }},
        {{"--helix-states", "helix_states", K::Text, R::Evaluation, "H|HGI", "DSSP letters such as HGI", "DSSP's states taken as helix in the map figures (H; HGI needs DSSP's eight states, so implies --ss dssp unless --ss is given)", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             // HGI does not select DSSP here. That is left to settleConvention, which runs once
             // the strand states have been taken too.
             changedConvention(r).helixStates = takeStates("--helix-states", v, "HGI");
         }},
        {{"--strand-states", "strand_states", K::Text, R::Evaluation, "E|EB", "DSSP letters such as EB", "DSSP's states taken as strand in the map figures (E; EB implies --ss dssp unless --ss is given)", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             changedConvention(r).strandStates = takeStates("--strand-states", v, "EB");
         }},
        {{"--vote", "vote", K::Text, R::Evaluation, "residue|atom", "residue or atom", "what the residue figures count: residues by the majority of the voxels near their heavy atoms, or each atom of the truth's set by the voxels near it", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             MapConvention& c = changedConvention(r);
             if (v == "residue")
                 c.vote = MapConvention::Vote::Residue;
             else if (v == "atom")
                 c.vote = MapConvention::Vote::Atom;
             else
                 throw usage("sseval: the option --vote takes residue or atom, not " + v);
         }},
        {{"--background", "background", K::Text, R::Evaluation, "include|exclude", "include or exclude", "whether voxels with no atom of the truth's set within the distance count (a detected one a false positive) or are left out", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             MapConvention& c = changedConvention(r);
             // One branch serves both words: the comparison gives true for include and, as only
             // exclude is left, false otherwise.
             if (v == "include" || v == "exclude")
                 c.background = v == "include";
             else
                 throw usage("sseval: the option --background takes include or exclude, not " + v);
         }},
        {{"--average", "average", K::Text, R::Evaluation, "micro|class-weighted|macro", "micro, class-weighted or macro", "how the voxel F1 is averaged over the classes scored: from their summed counts, weighted by their true voxels, or their mean", "", true},
         12, [](EvaluationRequest& r, const std::string& v) {
             // This row has to stay the last of the convention's options, since settleConvention
             // runs right after it. If --helix-states stood below it, HGI would be stored after
             // the check and would not bring in DSSP.
             MapConvention& c = changedConvention(r);
             if (v == "micro")
                 c.average = MapConvention::Average::Micro;
             else if (v == "class-weighted")
                 c.average = MapConvention::Average::ClassWeighted;
             else if (v == "macro")
                 c.average = MapConvention::Average::Macro;
             else
                 throw usage("sseval: the option --average takes micro, class-weighted or macro, not " + v);
         },
         settleConvention},
        {{"--model", "model", K::Path, R::Evaluation, "FILE", "a structure file", "a built atomic model (PDB or mmCIF, gzipped or not) as the detections: each of its helices and strands a trace, and its residues scored against the true ones (SS recall, coverage); give Empty for the detected helices and sticks", "", true},
         15, [](EvaluationRequest& r, const std::string& v) {
             // Rank 15 comes after every settle in the table, so none of those checks can take the
             // model into account; one that should would need this rank and a row at or below this
             // one.
             if (v.empty())
                 throw usage("sseval: the option --model needs a structure file");
             r.inputs.model = v;
         }},
        {{"--model-ss", "model_ss", K::Text, R::Evaluation, "records|dssp|auto", "records, dssp or auto", "the built model's helices and strands: from its records, from DSSP, or from DSSP for its chains without records (the default); the residue states are DSSP's unless records are asked for", "", true},
         15, [](EvaluationRequest& r, const std::string& v) {
             // Only the source is stored. Unlike --ss, nothing records that the option was given,
             // so an explicit auto cannot be told from a default of the same value.
             if (v == "records")
                 r.settings.modelSecondary = SecondarySource::Records;
             else if (v == "dssp")
                 r.settings.modelSecondary = SecondarySource::Dssp;
             else if (v == "auto")
                 r.settings.modelSecondary = SecondarySource::Auto;
             else
                 throw usage("sseval: the option --model-ss takes records, dssp or auto, not " + v);
         }},
    };
    return table;
}

} // namespace

const std::vector<Option>& optionTable()
{
    // The lambda runs once, on the first call, and the list is not changed afterwards. Pointers to
    // its elements therefore stay valid for the rest of the program, which the find functions and
    // takeOptions depend on.
    static const std::vector<Option> options = [] {
        std::vector<Option> listed;
        for (const OptionRow& row : rows())
            listed.push_back(row.option);
        return listed;
    }();
    return options;
}

// The name is compared whole, dashes included, so "--gate" is found and "gate" is not. The result
// is null when nothing matches; otherwise it points into optionTable, which is what takeOptions
// requires of a GivenOption.
const Option* findOption(const std::string& name)
{
    for (const Option& option : optionTable())
        if (option.name == name)
            return &option;
    return nullptr;
}

// The same search by the other spelling, such as dssp_timeout for --dssp-timeout. Either search
// gives the same pointer for the same option.
const Option* findOptionByKeyword(const std::string& keyword)
{
    for (const Option& option : optionTable())
        if (option.keyword == keyword)
            return &option;
    return nullptr;
}

// Gathers the values first and applies them afterwards, so the order in which different options
// were given has no effect. The request is changed in place, and a throw part-way leaves the rows
// already applied.
void takeOptions(EvaluationRequest& request, const std::vector<GivenOption>& given,
                 const std::function<void()>& betweenStages)
{
    const std::vector<Option>& options = optionTable();
    const std::vector<OptionRow>& table = rows();
    // The last value of each option given.
    std::vector<const std::string*> value(table.size(), nullptr);
    for (const GivenOption& g : given) {
        // The pointer has to lie inside the list, because its offset is used as an index below. A
        // copy of an Option is refused even if its name is right, and a null pointer is reported
        // with an empty name.
        if (g.option < options.data() || g.option >= options.data() + options.size())
            throw usage("sseval: unknown option " + (g.option ? g.option->name : std::string()));
        // A later value overwrites an earlier one: --gate 5 --gate 7 gives 7. An overwritten value
        // is never checked. The pointers refer to strings in given, which is not changed here.
        value[static_cast<std::size_t>(g.option - options.data())] = &g.value;
    }
    // Row indices are sorted and not the rows, since the table is constant and value is indexed by
    // table position.
    std::vector<std::size_t> order(table.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort has to be stable: rows of equal rank must keep their table order, as the checks of
    // --masks and --sheet-voxels against --sheet-map need it.
    std::stable_sort(order.begin(), order.end(),
                     [&table](std::size_t a, std::size_t b) { return table[a].rank < table[b].rank; });
    bool between = false;
    for (const std::size_t i : order) {
        // Runs once, before the first row of a rank above 3, whether or not that option was given.
        // If an input option is refused first, betweenStages does not run at all.
        if (!between && table[i].rank > kInputsRank) {
            between = true;
            if (betweenStages)
                betweenStages();
        }
        // A null entry means the option was not given. An empty text is a value like any other and
        // goes to take, which may refuse it.
        if (value[i])
            table[i].take(request, *value[i]);
        // Outside the test above on purpose: a clash between two options has to be found even when
        // the row holding the check was not given.
        if (table[i].settle)
            table[i].settle(request);
    }
    // Reached without the call only if no row has a rank above kInputsRank; betweenStages then
    // still gets its one run.
    if (!between && betweenStages)
        betweenStages();
}

} // namespace sseval
