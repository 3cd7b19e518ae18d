#include "driver/Run.h"

#include <filesystem>
#include <functional>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "axes/PointFiles.h"
#include "axes/TracedAxes.h"
#include "common/Fatal.h"
#include "report/ChimeraxScene.h"
#include "report/HtmlReport.h"
#include "report/JsonResult.h"
#include "report/RunSummary.h"
#include "report/SummaryTable.h"
#include "driver/Stages.h"
#include "driver/StickStage.h"
#include "protein/StructureFile.h"

void printOptions(std::ostream& out)
{
    out << "Options, before the four arguments:" << '\n'
        << "  --summary    after the run, a summary: detection rates, error statistics, residue-level" << '\n'
        << "               sensitivity, specificity, precision and F1, false traces" << '\n'
        << "  --json FILE  the whole result as one JSON document in FILE" << '\n'
        << "  --html FILE  a self-contained HTML report: tables and pictures of every axis" << '\n'
        << "  --chimerax FILE.cxc  a ChimeraX scene: the structure, the map and every axis (FILE.bild)" << '\n'
        << "  --chain ID   read this chain (author chain ID) of the true structure instead of the first" << '\n'
        << "  --ss records|dssp|auto  the true helices and strands: from the file's records (the default)," << '\n'
        << "               from DSSP (mkdssp), or from DSSP only when the chain has no records" << '\n'
        << "  -h, --help   this text; --version  the version" << std::endl;
}

void printUsage(const std::string& programName, std::ostream& out)
{
    out << "usage: " << programName << " trueStructureFileLocation "
        << " DetectedHelixFileLocation"
        << " DetectedStickFileLocation "
        << " LocationToCreateOutputFile " << std::endl;
    out << "Only trueStructureFileLocation is required. Replace argument with 'Empty' if not using it."
        << std::endl;
}

std::string baseDirOf(const std::string& trueArg)
{
    const std::size_t last = trueArg.find_last_of("/\\");
    if (last == std::string::npos)
        return "./";
    return trueArg.substr(0, last + 1);
}

namespace {

// The files a run reads: the true structure, the map or the files of the
// helix series, the stick file and the files of the series its name carries.
std::vector<std::string> inputFiles(const std::vector<std::string>& args)
{
    std::vector<std::string> inputs;
    for (const char* suffix : kStructureSuffixes)
        inputs.push_back(args[1] + suffix);
    const auto addSeries = [&inputs](FileSeries series) {
        for (; series.number >= 0 && canOpen(series.path(".pdb")); ++series.number)
            inputs.push_back(series.path(".pdb"));
    };
    if (args[2] != "Empty") {
        inputs.push_back(args[2] + ".mrc");
        addSeries(scanSeries(args[2], static_cast<long>(args[2].size()) - 1, 1));
    }
    if (args[3] != "Empty") {
        inputs.push_back(args[3] + ".pdb");
        addSeries(stickSeriesOfName(args[3]));
    }
    return inputs;
}

// Refuses a report path that names one of the run's input files (the same
// file, however it is named), before anything is written.
void checkReportPath(const std::vector<std::string>& args, std::ostream& err)
{
    const std::string& report = args[4];
    std::error_code ec;
    if (report == "Empty" || !std::filesystem::exists(report, ec))
        return;
    for (const std::string& input : inputFiles(args)) {
        std::error_code same;
        if (std::filesystem::equivalent(report, input, same)) {
            err << "Error: the report path is an input file: " << report << std::endl;
            fatal(1);
        }
    }
}

// Every axis file goes into the output folder, and the sheets of a split
// stick file are read back from it: a folder that cannot be written would
// change the results, so the run ends before anything is written there. A
// probe file made and removed at once tells.
void checkOutputFolder(const std::string& folder, std::ostream& err)
{
    const std::string probe = folder + "/.sseval-write-check-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        if (::unlink(probe.c_str()) == 0)
            return;
    }
    err << "Error: cannot write to the output folder " << folder << std::endl;
    fatal(1);
}

// The run state as the four arguments set it up: the base folder (with the
// folder "output" under it, made before any stage writes), the inputs that
// are "Empty", the report.
void startRun(const std::vector<std::string>& args, const RunOptions& options, RunState& state, std::ostream& err)
{
    state.trueChain = options.chain.value_or("");
    if (options.ss == std::optional<std::string>("dssp"))
        state.secondarySource = SecondarySource::Dssp;
    else if (options.ss == std::optional<std::string>("auto"))
        state.secondarySource = SecondarySource::Auto;
    state.trueArg = args[1];
    state.helixArg = args[2];
    state.stickArg = args[3];
    state.baseDir = baseDirOf(state.trueArg);
    std::error_code ignored;
    std::filesystem::create_directory(state.baseDir + "output", ignored);
    checkOutputFolder(state.baseDir + "output", err);
    state.helixInputEmpty = state.helixArg == "Empty";
    state.stickInputEmpty = state.stickArg == "Empty";
    state.reportPath = args[4];
    state.reportRequested = state.reportPath != "Empty";
}

// Detected helices, before the true structure: a density map is read and
// prepared at once; its name, or that of the first point file, gives the
// helix series.
void readHelixInput(RunState& state, std::ostream& out, std::ostream& err)
{
    if (state.helixInputEmpty)
        return;
    if (canOpen(state.helixArg + ".mrc")) {
        state.helixInputIsMap = true;
        readHelixMap(state, out, err);
    }
    state.helixSeries = scanSeries(state.helixArg, static_cast<long>(state.helixArg.size()) - 1, 1);
    state.helixNumberingFromOne = state.helixSeries.number == 1;
}

// Reads the point files of a series from its current number on: each is
// resampled, written as a traced-axis file (traceSheet<number> when
// isSheet(number), traceHelix<number> otherwise) and appended to the traced
// axes. Stops at the first file that cannot be opened; when that is the
// first file, the series is said to be missing (what names "kind"). A file
// without points, or with points that cannot be stored, is warned about.
void readPointSeries(RunState& state, FileSeries& series, const char* kind,
                     const std::function<bool(int)>& isSheet, std::ostream& err)
{
    if (series.number < 0)
        return; // no series: no file is looked for
    for (const int first = series.number;; ++series.number) {
        const std::string path = series.path(".pdb");
        if (!canOpen(path)) {
            if (series.number == first)
                err << "Warning: no " << kind << " files found: " << path << std::endl;
            return;
        }
        std::size_t unusable = 0;
        Axis axis = readPointFile(path, &unusable);
        if (unusable > 0)
            err << "Warning: " << unusable << " points of " << path
                << " have coordinates that are not numbers or reach " << kLargestCoordinate
                << " and were left out" << std::endl;
        if (axis.empty())
            err << "Warning: no points in " << path << std::endl;
        resampleDetectedAxis(axis, kStepSize, path, err);
        const bool sheet = isSheet(series.number);
        const std::string trace = state.baseDir + (sheet ? "/output/traceSheet" : "/output/traceHelix")
                                  + std::to_string(series.number) + ".pdb";
        writeHOHPoints(axis, trace, err);
        state.tracedAxes.push_back(std::move(axis));
        state.tracedFiles.push_back({series.number, sheet, trace});
    }
}

// Detected helices, after the true structure: traced from the map's voxel
// groups, or read from point files, of which the first nHelix are helices
// and the rest sheets.
void traceDetectedHelices(RunState& state, std::ostream& out, std::ostream& err)
{
    if (state.helixInputIsMap) {
        traceHelixMap(state, out, err);
        return;
    }
    if (state.helixInputEmpty)
        return;
    if (state.helixSeries.number < 0) {
        // A name without a series number names no file of a series.
        err << "Warning: no detected-helix files found: " << state.helixArg
            << " has no series number (a 0 or 1)" << std::endl;
        return;
    }
    const int first = state.helixSeries.number;
    const int nHelix = state.nHelix();
    readPointSeries(state, state.helixSeries, "detected-helix",
                    [first, nHelix](int number) { return number - first >= nHelix; }, err);
}

// What the summary and the JSON result call the detected inputs.
RunInputs inputsOf(const std::vector<std::string>& args, const RunState& state)
{
    RunInputs inputs;
    inputs.trueStructure = args[1];
    inputs.detectedHelices = args[2];
    inputs.detectedSticks = args[3];
    inputs.report = args[4];
    inputs.helixKind = state.helixInputEmpty ? "empty" : state.helixInputIsMap ? "map" : "point-file series";
    inputs.stickKind = state.stickInputEmpty ? "empty" : state.stickFileSplit ? "split stick file" : "stick series";
    inputs.trueStructureKind = state.trueStructureKind;
    inputs.trueStructurePath = state.trueStructurePath;
    return inputs;
}

// After the report: the summary block, the JSON result, the HTML report and
// the ChimeraX scene, when asked for.
int reportFigures(const std::vector<std::string>& args, const RunOptions& options, const RunState& state,
                  int status, std::ostream& out, std::ostream& err)
{
    if (!options.summary && !options.jsonPath && !options.htmlPath && !options.chimeraxPath)
        return status;
    const RunSummary summary =
        summarizeRun(state.trueProtein, state.trueAxes, state.tooShortForAxis, state.nHelix(),
                     state.bentHelixIndices, state.tracedAxes, state.tracedFiles, state.matches);
    const RunInputs inputs = inputsOf(args, state);
    const RunView view{state.trueProtein,      state.trueAxes,      state.bentHelixIndices, state.bentHelixAxes,
                       state.tooShortForAxis,  state.nHelix(),      state.tracedAxes,       state.tracedFiles,
                       state.matches,          summary,             inputs};
    if (options.summary)
        printSummary(summary, out);
    if (options.jsonPath) {
        const std::string text = resultJson(summary, inputs, state.matches, state.tracedFiles);
        if (!writeResultJson(text, *options.jsonPath, err))
            status = 1;
    }
    if (options.htmlPath && !writeHtmlReport(view, *options.htmlPath, err))
        status = 1;
    if (options.chimeraxPath) {
        SceneInputs scene;
        scene.structurePath = state.trueStructurePath;
        if (state.helixInputIsMap) {
            scene.map = state.helixArg + ".mrc";
            scene.mapLevel = state.mapGroupingLevel;
        }
        if (!writeChimeraxScene(view, scene, *options.chimeraxPath, err))
            status = 1;
    }
    return status;
}

// The stages of a run, in their order; doing says which stage is running.
int runStages(const std::vector<std::string>& args, const RunOptions& options, std::ostream& out,
              std::ostream& err, const char*& doing)
{
    doing = "checking the report path";
    checkReportPath(args, err);
    RunState state;
    doing = "preparing the output folder";
    startRun(args, options, state, err);
    doing = "reading the detected-helix map";
    readHelixInput(state, out, err);
    doing = "reading the stick file";
    if (!state.stickInputEmpty)
        runStickStage(state, out, err);
    doing = "reading the true structure";
    runTrueStructureStage(state, out, err);
    doing = "tracing the detected helices";
    traceDetectedHelices(state, out, err);
    doing = "reading the detected sticks";
    // Every file of the stick series is a sheet.
    readPointSeries(state, state.stickSeries, "detected-stick", [](int) { return true; }, err);
    doing = "matching";
    const int status = runMatchingStage(state, out, err);
    doing = "summarizing";
    return reportFigures(args, options, state, status, out, err);
}

} // namespace

int runSseval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string program = args.empty() ? std::string("sseval") : args[0];
    if (args.size() == 2 && (args[1] == "-h" || args[1] == "--help")) {
        printUsage(program, out);
        printOptions(out);
        return 0;
    }
    if (args.size() == 2 && args[1] == "--version") {
        out << "sseval " << SSEVAL_VERSION << std::endl;
        return 0;
    }

    // Options come before the four arguments.
    RunOptions options;
    struct ValueOption {
        const char* name;
        std::optional<std::string>* target;
        const char* needs; // what the value is, for the message when it is missing
    };
    const ValueOption withValue[] = {{"--json", &options.jsonPath, "a file"},
                                     {"--html", &options.htmlPath, "a file"},
                                     {"--chimerax", &options.chimeraxPath, "a file"},
                                     {"--chain", &options.chain, "a chain ID"},
                                     {"--ss", &options.ss, "records, dssp or auto"}};
    std::size_t i = 1;
    for (; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
        const std::string& option = args[i];
        if (option == "--summary") {
            options.summary = true;
            continue;
        }
        if (option == "--help") {
            printUsage(program, out);
            printOptions(out);
            return 0;
        }
        bool known = false;
        for (const auto& [name, target, needs] : withValue) {
            const std::string prefix = std::string(name) + "=";
            if (option == name) {
                if (i + 1 >= args.size()) {
                    err << "sseval: the option " << name << " needs " << needs << std::endl;
                    printUsage(program, out);
                    return 1;
                }
                *target = args[++i];
                known = true;
            } else if (option.compare(0, prefix.size(), prefix) == 0) {
                *target = option.substr(prefix.size());
                known = true;
            }
        }
        if (!known) {
            err << "sseval: unknown option " << option << std::endl;
            printUsage(program, out);
            return 1;
        }
    }
    if (options.ss && *options.ss != "records" && *options.ss != "dssp" && *options.ss != "auto") {
        err << "sseval: the option --ss takes records, dssp or auto, not " << *options.ss << std::endl;
        printUsage(program, out);
        return 1;
    }
    if (options.chain && options.chain->empty()) {
        err << "sseval: the option --chain needs a chain ID" << std::endl;
        printUsage(program, out);
        return 1;
    }
    if (args.size() - i != 4) {
        printUsage(program, out);
        return 1;
    }
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

    const char* doing = "starting";
    try {
        return runStages(arguments, options, out, err, doing);
    } catch (const RunFailure& failure) {
        // The stage that failed has printed why.
        out.flush();
        err.flush();
        return failure.status();
    } catch (const std::bad_alloc&) {
        // Unwinding has released the run's memory.
        out.flush();
        err << "Error: out of memory while " << doing << std::endl;
        return 1;
    }
}
