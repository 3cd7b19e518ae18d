#include "driver/CommandLine.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

#include "axes/FileSeries.h"
#include "axes/OutputFiles.h"
#include "common/FolderLock.h"
#include "common/OptionHelp.h"
#include "common/OutputFile.h"
#include "common/StreamSink.h"
#include "protein/StructureFile.h"
#include "report/ChimeraxScene.h"
#include "sseval/Failure.h"
#include "sseval/Outputs.h"

namespace sseval {

namespace {

// The option table, bound to where each value goes.
struct OptionTable {
    CLI::App app;
    RunOptions options;
    std::string ss;
    std::optional<std::string> chain;
    std::optional<std::string> outdir;
    std::optional<std::string> level, levelFraction, maxAngle, gate, maxLateral, sheetLevel;
    std::optional<std::string> dsspTimeout;
    std::optional<std::string> mapKind, classes;
    std::vector<std::string> arguments;

    explicit OptionTable(const std::string& program) : app("", program)
    {
        app.formatter(std::make_shared<OptionHelp>(usageText("%s"), "Options, before the four arguments:"));
        // The options come before the four arguments; anything after the first
        // argument is an argument, and unknown options are answered below.
        app.positionals_at_end(true);
        app.allow_extras(true);
        app.set_help_flag("-h,--help", "this text");
        app.set_version_flag("--version", std::string("sseval ") + SSEVAL_VERSION, "the version");
        app.add_flag("--summary", options.summary,
                     "after the run, a summary: detection rates, error statistics, residue-level sensitivity, "
                     "specificity, precision and F1, false traces");
        const auto value = [this](const char* name, auto& target, const char* type, const char* description) {
            app.add_option(name, target, description)
                ->type_name(type)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        };
        value("--json", options.jsonPath, "FILE", "the whole result as one JSON document in FILE");
        value("--html", options.htmlPath, "FILE", "a self-contained HTML report: tables and pictures of every axis");
        value("--chimerax", options.chimeraxPath, "FILE.cxc",
              "a ChimeraX scene: the structure, the map and every axis (FILE.bild)");
        value("--table", options.tablePath, "FILE.csv",
              "a tidy table: one row per true element and per false trace, as pandas.read_csv reads it");
        value("--chain", chain, "IDS",
              "the chains of the true structure to read (author chain IDs): one (A), a list (A,B) or all, every "
              "chain with amino-acid residues; the first chain by default");
        value("--outdir", outdir, "DIR",
              "write every axis file under DIR (made when missing) instead of the folder output beside the true "
              "structure, the stick traces as stickTrace<n>.pdb");
        value("--ss", ss, "records|dssp|auto",
              "the true helices and strands: from the file's records (the default), from DSSP (mkdssp), or from "
              "DSSP only when the chain has no records");
        value("--dssp-timeout", dsspTimeout, "S",
              "stop mkdssp and end the run with an error when it has not finished after S seconds (300 by "
              "default)");
        value("--level", level, "X",
              "group the map's voxels above X, in the map's own units (0.5 for a probability map), not halfway up "
              "to its maximum");
        value("--level-fraction", levelFraction, "F",
              "group the map's voxels above the level F of the way up to its maximum (0.5 by default)");
        app.add_flag("--labels", settings().grouping.labels,
                     "the map's values are element labels (0 = background): each label is one detection");
        app.add_flag("--split", settings().grouping.split,
                     "split a voxel group that holds touching elements along the valleys of its density, and "
                     "follow the map's voxel size in the tracing");
        value("--map-kind", mapKind, "auto|density|probability|mask|labels|classes",
              "what the map holds: told from its values (auto, the default with --split), a density, a "
              "probability per voxel (grouped at 0.5 and above), a mask of two values (grouped at the upper), "
              "element labels, or classes (with --classes)");
        value("--classes", classes, "helix=N,strand=M",
              "the map holds one class number per voxel: the helix class is traced as a mask and the strand "
              "class is the sheet map of the map figures; other classes (coil=3, nucleic=4, ...) are background");
        value("--max-angle", maxAngle, "DEG",
              "keep no pairing of an element and a trace whose directions differ by more than DEG degrees");
        app.add_flag("--one-to-one", settings().matching.oneToOne,
                     "keep each trace for at most one element: the pairing of least total lateral error");
        value("--gate", gate, "A", "compare a trace with an element only when their centres lie closer than A "
                                   "angstrom (9 by default)");
        value("--max-lateral", maxLateral, "A",
              "keep a trace for an element only with a lateral error below A angstrom (9 by default)");
        app.add_flag("--map-metrics", settings().mapMetrics,
                     "voxel, residue and segment figures of the maps: precision, recall and F1 of their voxels "
                     "near the true helices and strands, over levels too, the residues' majority class and the "
                     "segments found");
        value("--sheet-map", options.sheetMap, "NAME",
              "NAME.mrc, a map of detected strands (sheets), for the map figures (implies --map-metrics)");
        value("--sheet-level", sheetLevel, "X",
              "cut the sheet map at X, in its own units (else as the detected-helix map's level)");
        app.add_option("arguments", arguments, "the four arguments");
    }

    EvaluationSettings& settings() { return options.settings; }

    // What an option's value is, for the message when it is missing.
    static const char* valueOf(const std::string& name)
    {
        if (name == "--level" || name == "--level-fraction" || name == "--max-angle" || name == "--gate"
            || name == "--max-lateral" || name == "--sheet-level" || name == "--dssp-timeout")
            return "a number";
        if (name == "--sheet-map")
            return "a map name";
        if (name == "--chain")
            return "a chain ID";
        if (name == "--outdir")
            return "a folder";
        if (name == "--ss")
            return "records, dssp or auto";
        if (name == "--map-kind")
            return "auto, density, probability, mask, labels or classes";
        if (name == "--classes")
            return "classes such as helix=1,strand=2";
        return "a file";
    }

    // The first option before the arguments that the table does not know, or "".
    std::string firstUnknown(const std::vector<std::string>& args) const
    {
        for (std::size_t i = 1; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
            const std::string name = args[i].substr(0, args[i].find('='));
            const CLI::Option* option = app.get_option_no_throw(name);
            if (option == nullptr)
                return args[i];
            if (option->get_type_size_max() > 0 && name.size() == args[i].size())
                ++i; // its value
        }
        return "";
    }
};

// Whether two paths name one file: the same file however it is named when
// both exist, else the same place once made absolute and normal.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
        std::error_code same;
        return std::filesystem::equivalent(a, b, same);
    }
    const auto place = [](const std::string& path) {
        std::error_code ignored;
        const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
        return full.lexically_normal();
    };
    return place(a) == place(b);
}

// A file the run writes, named by what it is.
struct OutputPath {
    std::string what; // "report", "JSON", ...
    std::string path;
};

std::vector<OutputPath> outputPaths(const CommandLine& line)
{
    std::vector<OutputPath> outputs;
    if (line.arguments[3] != "Empty")
        outputs.push_back({"report", line.arguments[3]});
    const RunOptions& o = line.options;
    if (o.jsonPath)
        outputs.push_back({"JSON", *o.jsonPath});
    if (o.htmlPath)
        outputs.push_back({"HTML", *o.htmlPath});
    if (o.chimeraxPath) {
        outputs.push_back({"ChimeraX scene", *o.chimeraxPath});
        outputs.push_back({"ChimeraX BILD", bildPathFor(*o.chimeraxPath)});
    }
    if (o.tablePath)
        outputs.push_back({"table", *o.tablePath});
    return outputs;
}

// Refuses, before anything is written, an output path that names one of the
// run's input files (the same file, however it is named) and two outputs
// that name one file: either would replace what the run reads or writes.
void checkOutputPaths(const CommandLine& line)
{
    const std::vector<OutputPath> outputs = outputPaths(line);
    std::vector<std::string> inputs;
    for (const OutputPath& output : outputs) {
        std::error_code ec;
        if (output.path.empty() || !std::filesystem::exists(output.path, ec))
            continue;
        if (inputs.empty())
            inputs = inputFiles(line);
        for (const std::string& input : inputs) {
            std::error_code same;
            if (std::filesystem::equivalent(output.path, input, same))
                throw Failure::line("Error: the " + output.what + " path is an input file: " + output.path);
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t k = i + 1; k < outputs.size(); ++k)
            if (!outputs[i].path.empty() && sameFile(outputs[i].path, outputs[k].path))
                throw Failure::line("Error: the " + outputs[i].what + " path and the " + outputs[k].what
                                    + " path name the same file: " + outputs[k].path);
}

// Whether a file name is one the run writes axis files (or its folder
// lock) under in the output folder.
bool axisFileName(const std::string& name)
{
    const auto numbered = [&name](const std::string& stem) {
        if (name.compare(0, stem.size(), stem) != 0 || name.size() <= stem.size() + 4
            || name.compare(name.size() - 4, 4, ".pdb") != 0)
            return false;
        std::size_t i = stem.size();
        if (name[i] == '-')
            ++i;
        return i < name.size() - 4
               && name.find_first_not_of("0123456789", i) == name.size() - 4;
    };
    for (const char* stem : {"trueHelix", "trueSheet", "traceHelix", "traceSheet", "sheet_", "stickTrace"})
        if (numbered(stem))
            return true;
    return name == "TEST1.pdb" || name == "TEST2.pdb" || name == FolderLock::fileName();
}

// Refuses an output path that the run writes an axis file to: the axis
// files are written first, and the output would replace one of them.
void checkOutputsBesideAxisFiles(const CommandLine& line, const std::string& folder)
{
    for (const OutputPath& output : outputPaths(line)) {
        const std::filesystem::path path(output.path);
        if (output.path.empty() || !axisFileName(path.filename().string()))
            continue;
        const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        std::error_code same;
        if (std::filesystem::equivalent(parent, folder, same))
            throw Failure::line("Error: the " + output.what + " path is an axis file the run writes: " + output.path);
    }
}

// Every axis file goes into the output folder, made here if it is missing
// (a folder of the run's own with the folders it is in): a folder that
// cannot be written would lose them, so the run ends before anything is
// written there. A probe file made and removed at once tells.
void prepareOutputFolder(const std::string& folder, bool own)
{
    std::error_code ignored;
    if (own)
        std::filesystem::create_directories(folder, ignored);
    else
        std::filesystem::create_directory(folder, ignored);
    const std::string probe = folder + "/.sseval-write-check-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        if (::unlink(probe.c_str()) == 0)
            return;
    }
    throw Failure::line("Error: cannot write to the output folder " + folder);
}

// The console account and the report: the matching's account, then the
// report opened (a report that cannot be written is said at once), the
// per-element account, and the report's text. Returns the exit status.
int writeAccountAndReport(const RunResult& result, std::ostream& out, std::ostream& err)
{
    writeMatchingAccount(result, out, err);
    int status = 0;
    const std::string& path = result.inputs.report;
    std::unique_ptr<OutputFile> report;
    if (path != "Empty") {
        report = std::make_unique<OutputFile>(path);
        if (!report->isOpen()) {
            err << "Error: cannot write report " << path << std::endl;
            status = 1;
        }
    }
    writeElementAccount(result, out, err);
    if (report && report->isOpen()) {
        const std::string text = reportText(result);
        report->stream().write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!report->close()) {
            err << "Error: cannot write report " << path << std::endl;
            status = 1;
        }
    }
    return status;
}

// After the report: the summary block, the JSON result, the HTML report and
// the ChimeraX scene, when asked for.
int writeFigures(const RunOptions& options, const RunResult& result, std::ostream& out, std::ostream& err)
{
    int status = 0;
    if (options.summary)
        printSummary(result, out);
    if (options.jsonPath && !writeResultJson(result, *options.jsonPath, err))
        status = 1;
    if (options.htmlPath && !writeHtmlReport(result, *options.htmlPath, err))
        status = 1;
    if (options.chimeraxPath && !writeChimeraxScene(result, *options.chimeraxPath, err))
        status = 1;
    if (options.tablePath && !writeTidyTable(result, *options.tablePath, err))
        status = 1;
    return status;
}

// The run of a parsed command line, its stages named in doing.
int runCommandLine(const CommandLine& line, MapsInMemory maps, std::ostream& out, std::ostream& err,
                   const char*& doing, RunResult* kept)
{
    const std::vector<std::string>& a = line.arguments;
    doing = "checking the report path";
    checkOutputPaths(line);
    doing = "preparing the output folder";
    const std::string& own = line.options.settings.outputFolder;
    const std::string folder = own.empty() ? OutputFiles(baseDirOf(a[0])).folder() : OutputFiles::under(own).folder();
    prepareOutputFolder(folder, !own.empty());
    checkOutputsBesideAxisFiles(line, folder);
    // Held until the last file is written: another run in the same folder
    // waits for this one.
    const FolderLock lock(
        folder, [&] { err << "Waiting for another run writing into " << folder << " to finish ..." << std::endl; },
        [&](const std::string& warning) { err << warning << std::flush; });

    StreamSink sink(out, err);
    RunResult result = evaluate(evaluationInputs(line, std::move(maps)), line.options.settings, sink);

    doing = "writing the axis files";
    writeAxisFiles(result, err);
    doing = "matching";
    const int status = writeAccountAndReport(result, out, err);
    doing = "summarizing";
    const int figures = writeFigures(line.options, result, out, err);
    if (kept)
        *kept = std::move(result);
    return status != 0 ? status : figures;
}

// The number an option's value gives, which must lie above least (or at
// least least, when it may equal it) and below most (or at most most).
double numberOption(const std::string& name, const std::string& text, double least, bool leastTaken, double most,
                    bool mostTaken, const std::string& range)
{
    double number = 0.0;
    std::size_t used = 0;
    try {
        number = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    const bool inRange = std::isfinite(number) && (leastTaken ? number >= least : number > least)
                         && (mostTaken ? number <= most : number < most);
    if (text.empty() || used != text.size() || !inRange)
        throw Failure::usage("sseval: the option " + name + " takes " + range + ", not " + text, 1);
    return number;
}

// The classes of --classes: NAME=N pairs joined by commas, each number a
// whole number from 0 to 255 and each name and number given once; helix and
// strand are the classes read, any other name is background.
void takeClasses(const std::string& text, MapGrouping& grouping)
{
    const auto refuse = [&text](const std::string& why) {
        throw Failure::usage("sseval: the option --classes takes classes such as helix=1,strand=2 (" + why + "), not "
                                 + text,
                             1);
    };
    std::vector<std::string> names;
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string pair = text.substr(start, comma - start);
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0)
            refuse("each class a name=number");
        const std::string name = pair.substr(0, eq);
        const std::string digits = pair.substr(eq + 1);
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos
            || std::stoi(digits) > 255)
            refuse("each number a whole number from 0 to 255");
        const int number = std::stoi(digits);
        if (std::find(names.begin(), names.end(), name) != names.end())
            refuse("each name once");
        if (std::find(numbers.begin(), numbers.end(), number) != numbers.end())
            refuse("each number once");
        names.push_back(name);
        numbers.push_back(number);
        if (name == "helix")
            grouping.helixClass = number;
        else if (name == "strand")
            grouping.strandClass = number;
        start = comma + 1;
    }
    if (!grouping.helixClass)
        refuse("a helix class among them");
}

// The grouping and matching options, checked and put into the settings.
void takeGroupingAndMatching(const OptionTable& table, EvaluationSettings& settings)
{
    const double infinite = std::numeric_limits<double>::infinity();
    MapGrouping& grouping = settings.grouping;
    if (table.level)
        grouping.level = numberOption("--level", *table.level, 0.0, false, infinite, false, "a number above 0");
    if (table.levelFraction)
        grouping.levelFraction = numberOption("--level-fraction", *table.levelFraction, 0.0, false, 1.0, false,
                                              "a number between 0 and 1");
    if (grouping.level && grouping.levelFraction)
        throw Failure::usage("sseval: --level and --level-fraction both set the grouping level: give one", 1);
    if (grouping.labels && (grouping.level || grouping.levelFraction || grouping.split))
        throw Failure::usage("sseval: a labelled map (--labels) takes no --level, --level-fraction or --split", 1);
    if (table.mapKind) {
        if (*table.mapKind == "auto")
            grouping.kindFromValues = true;
        else if (const std::optional<MapKind> kind = mapKindOfName(*table.mapKind))
            grouping.kind = kind;
        else
            throw Failure::usage("sseval: the option --map-kind takes auto, density, probability, mask, labels or "
                                 "classes, not " + *table.mapKind, 1);
        if (grouping.labels && grouping.kind != MapKind::Labels)
            throw Failure::usage("sseval: --labels reads the map as labels: give no other --map-kind", 1);
    }
    if (table.classes) {
        takeClasses(*table.classes, grouping);
        if (grouping.labels || (grouping.kind && grouping.kind != MapKind::Classes) || grouping.kindFromValues)
            throw Failure::usage("sseval: --classes reads the map as classes: give no --labels or other --map-kind", 1);
        if (grouping.level || grouping.levelFraction)
            throw Failure::usage("sseval: a class map (--classes) takes no --level or --level-fraction", 1);
        grouping.kind = MapKind::Classes;
    } else if (grouping.kind == MapKind::Classes) {
        throw Failure::usage("sseval: --map-kind classes needs --classes, such as --classes helix=1,strand=2", 1);
    }
    if (grouping.kind == MapKind::Labels && (grouping.level || grouping.levelFraction))
        throw Failure::usage("sseval: a labelled map takes no --level or --level-fraction", 1);
    MatchRules& matching = settings.matching;
    if (table.maxAngle)
        matching.maxAngle = numberOption("--max-angle", *table.maxAngle, 0.0, true, infinite, false,
                                         "a number of degrees, 0 or more");
    if (table.gate)
        matching.centreGate = numberOption("--gate", *table.gate, 0.0, false, infinite, false, "a number above 0");
    if (table.maxLateral)
        matching.lateralLimit =
            numberOption("--max-lateral", *table.maxLateral, 0.0, false, infinite, false, "a number above 0");
    if (table.sheetLevel)
        settings.sheetLevel =
            numberOption("--sheet-level", *table.sheetLevel, 0.0, false, infinite, false, "a number above 0");
}

} // namespace

std::string usageText(const std::string& programName)
{
    return "usage: " + programName + " trueStructureFileLocation " + " DetectedHelixFileLocation"
           + " DetectedStickFileLocation " + " LocationToCreateOutputFile " + "\n"
           + "Only trueStructureFileLocation is required. Replace argument with 'Empty' if not using it.\n";
}

std::string helpText(const std::string& programName)
{
    OptionTable table(programName);
    return table.app.help();
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::ostream& out)
{
    const std::string program = args.empty() ? std::string("sseval") : args[0];
    OptionTable table(program);
    // An option given an empty value as --name= is the option and an empty
    // value (CLI11 would take the argument after it as its value).
    std::vector<std::string> given(args.begin() + (args.empty() ? 0 : 1), args.end());
    for (std::size_t i = 0; i < given.size() && given[i].compare(0, 2, "--") == 0; ++i) {
        const std::string name = given[i].substr(0, given[i].find('='));
        const CLI::Option* option = table.app.get_option_no_throw(name);
        if (option == nullptr || option->get_type_size_max() == 0)
            continue;
        if (given[i].size() == name.size() + 1) {
            given[i] = name;
            given.insert(given.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string());
        }
        if (given[i].size() == name.size())
            ++i; // its value
    }
    try {
        if (!parseOptions(table.app, given, out, std::string("sseval ") + SSEVAL_VERSION))
            return std::nullopt;
    } catch (const CLI::ParseError&) {
        // An option without its value: it is the last one given, unless an
        // unknown option comes before it.
        const std::string unknown = table.firstUnknown(args);
        if (!unknown.empty())
            throw Failure::usage("sseval: unknown option " + unknown, 1);
        const std::string name = args.back().substr(0, args.back().find('='));
        throw Failure::usage("sseval: the option " + name + " needs " + OptionTable::valueOf(name), 1);
    }
    const std::vector<std::string> extras = table.app.remaining();
    if (!extras.empty())
        throw Failure::usage("sseval: unknown option " + extras.front(), 1);
    if (!table.ss.empty() && table.ss != "records" && table.ss != "dssp" && table.ss != "auto")
        throw Failure::usage("sseval: the option --ss takes records, dssp or auto, not " + table.ss, 1);
    if (table.app.count("--ss") > 0 && table.ss.empty())
        throw Failure::usage("sseval: the option --ss takes records, dssp or auto, not ", 1);
    if (table.chain && ChainSelection::parse(*table.chain).first())
        throw Failure::usage("sseval: the option --chain needs a chain ID", 1);
    if (table.outdir && table.outdir->empty())
        throw Failure::usage("sseval: the option --outdir needs a folder", 1);
    if (table.arguments.size() != 4)
        throw Failure::usage("", 1);

    CommandLine line;
    line.options = table.options;
    line.options.settings.chains = ChainSelection::parse(table.chain.value_or(""));
    line.options.settings.outputFolder = table.outdir.value_or("");
    line.options.settings.secondaryStructure = table.ss == "dssp"   ? SecondarySource::Dssp
                                               : table.ss == "auto" ? SecondarySource::Auto
                                                                    : SecondarySource::Records;
    if (table.dsspTimeout)
        line.options.settings.dssp.timeLimit = numberOption("--dssp-timeout", *table.dsspTimeout, 0.0, false,
                                                            std::numeric_limits<double>::infinity(), false,
                                                            "a number above 0");
    takeGroupingAndMatching(table, line.options.settings);
    if (table.options.sheetMap && table.options.sheetMap->empty())
        throw Failure::usage("sseval: the option --sheet-map needs a map name", 1);
    if (table.options.sheetMap && line.options.settings.grouping.strandClass)
        throw Failure::usage("sseval: the strand class of --classes is the sheet map: give no --sheet-map too", 1);
    line.arguments = table.arguments;
    return line;
}

std::vector<std::string> inputFiles(const CommandLine& line)
{
    const std::vector<std::string>& arguments = line.arguments;
    std::vector<std::string> inputs;
    for (const char* suffix : kStructureSuffixes)
        inputs.push_back(arguments[0] + suffix);
    const auto addSeries = [&inputs](FileSeries series) {
        for (; series.number >= 0 && canOpen(series.path(".pdb")); ++series.number)
            inputs.push_back(series.path(".pdb"));
    };
    if (arguments[1] != "Empty") {
        inputs.push_back(arguments[1] + ".mrc");
        inputs.push_back(arguments[1]); // a map named with its ".mrc"
        addSeries(helixSeriesOfName(arguments[1]));
    }
    if (arguments[2] != "Empty") {
        inputs.push_back(arguments[2] + ".pdb");
        addSeries(stickSeriesOfName(arguments[2]));
    }
    if (line.options.sheetMap)
        inputs.push_back(*line.options.sheetMap + ".mrc");
    return inputs;
}

EvaluationInputs evaluationInputs(const CommandLine& line, MapsInMemory maps)
{
    EvaluationInputs inputs;
    inputs.trueStructure = line.arguments[0];
    inputs.detectedHelices = line.arguments[1];
    inputs.detectedSticks = line.arguments[2];
    inputs.report = line.arguments[3];
    inputs.sheetMap = line.options.sheetMap.value_or("");
    inputs.helixMap = std::move(maps.helices);
    inputs.sheetMapValues = std::move(maps.sheets);
    return inputs;
}

int runParsedCommandLine(const CommandLine& line, MapsInMemory maps, std::ostream& out, std::ostream& err,
                         RunResult* result)
{
    const char* doing = "starting";
    try {
        return runCommandLine(line, std::move(maps), out, err, doing, result);
    } catch (const std::bad_alloc&) {
        throw Failure::line(std::string("Error: out of memory while ") + doing);
    }
}

int runSseval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string program = args.empty() ? std::string("sseval") : args[0];
    const char* doing = "starting";
    try {
        const std::optional<CommandLine> line = parseCommandLine(args, out);
        if (!line)
            return 0;
        return runCommandLine(*line, MapsInMemory(), out, err, doing, nullptr);
    } catch (const Failure& failure) {
        showFailure(failure, out, err, usageText(program));
        return failure.status();
    } catch (const std::bad_alloc&) {
        // Unwinding has released the run's memory.
        out.flush();
        err << "Error: out of memory while " << doing << std::endl;
        return 1;
    }
}

} // namespace sseval
