// A request run whole: its output paths checked, its output folder prepared
// and held, the evaluation, and every output written from the result.
#include "sseval/Request.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <new>

#include "axes/FileSeries.h"
#include "axes/OutputFiles.h"
#include "common/FolderLock.h"
#include "common/OutputFile.h"
#include "common/StreamSink.h"
#include "protein/StructureFile.h"
#include "report/ChimeraxScene.h"
#include "sseval/Failure.h"
#include "sseval/Outputs.h"

namespace sseval {

namespace {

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

std::vector<OutputPath> outputPaths(const EvaluationRequest& request)
{
    std::vector<OutputPath> outputs;
    if (!isEmptyInput(request.inputs.report))
        outputs.push_back({"report", request.inputs.report});
    const OutputRequest& o = request.outputs;
    if (o.json)
        outputs.push_back({"JSON", *o.json});
    if (o.html)
        outputs.push_back({"HTML", *o.html});
    if (o.chimerax) {
        outputs.push_back({"ChimeraX scene", *o.chimerax});
        outputs.push_back({"ChimeraX BILD", bildPathFor(*o.chimerax)});
    }
    if (o.table)
        outputs.push_back({"table", *o.table});
    return outputs;
}

// Refuses, before anything is written, an output path that names one of the
// run's input files (the same file, however it is named) and two outputs
// that name one file: either would replace what the run reads or writes.
void checkOutputPaths(const EvaluationRequest& request)
{
    const std::vector<OutputPath> outputs = outputPaths(request);
    std::vector<std::string> inputs;
    for (const OutputPath& output : outputs) {
        std::error_code ec;
        if (output.path.empty() || !std::filesystem::exists(output.path, ec))
            continue;
        if (inputs.empty())
            inputs = inputFiles(request);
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

// Whether path names, in folder, a file the run writes an axis file to.
bool axisFileIn(const std::string& path, const std::string& folder)
{
    const std::filesystem::path file(path);
    if (path.empty() || !axisFileName(file.filename().string()))
        return false;
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code same;
    return std::filesystem::equivalent(parent, folder, same);
}

// Refuses an output path that the run writes an axis file to: the axis
// files are written first, and the output would replace one of them.
void checkOutputsBesideAxisFiles(const EvaluationRequest& request, const std::string& folder)
{
    for (const OutputPath& output : outputPaths(request)) {
        if (axisFileIn(output.path, folder))
            throw Failure::line("Error: the " + output.what + " path is an axis file the run writes: " + output.path);
    }
}

// Refuses an input that is an axis file of the run's output folder (the
// traces of an earlier run read back as detections, say): the run would
// write over what it reads.
void checkInputsBesideAxisFiles(const EvaluationRequest& request, const std::string& folder)
{
    for (const std::string& input : inputFiles(request)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(input, ec) && axisFileIn(input, folder))
            throw Failure::line("Error: the input " + input + " is an axis file the run writes into " + folder
                                + ": copy it elsewhere, or give --outdir a folder of the run's own");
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
    if (!isEmptyInput(path)) {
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

// After the report: the summary block, the JSON result, the HTML report,
// the ChimeraX scene and the table, when asked for.
int writeFigures(const OutputRequest& outputs, const RunResult& result, std::ostream& out, std::ostream& err)
{
    int status = 0;
    if (outputs.summary)
        printSummary(result, out);
    if (outputs.json && !writeResultJson(result, *outputs.json, err))
        status = 1;
    if (outputs.html && !writeHtmlReport(result, *outputs.html, err))
        status = 1;
    if (outputs.chimerax && !writeChimeraxScene(result, *outputs.chimerax, err))
        status = 1;
    if (outputs.table && !writeTidyTable(result, *outputs.table, err))
        status = 1;
    return status;
}

int writeOutputsNamed(const RunResult& result, const OutputRequest& outputs, std::ostream& out, std::ostream& err,
                      const char*& doing)
{
    doing = "writing the axis files";
    writeAxisFiles(result, err);
    doing = "matching";
    const int status = writeAccountAndReport(result, out, err);
    doing = "summarizing";
    const int figures = writeFigures(outputs, result, out, err);
    return status != 0 ? status : figures;
}

// The run of a request, its stages named in doing.
int runNamed(EvaluationRequest request, std::ostream& out, std::ostream& err, const char*& doing, RunResult* kept)
{
    doing = "checking the report path";
    checkOutputPaths(request);
    doing = "preparing the output folder";
    const std::string& own = request.settings.outputFolder;
    const std::string folder = own.empty() ? OutputFiles(baseDirOf(request.inputs.trueStructure)).folder()
                                           : OutputFiles::under(own).folder();
    prepareOutputFolder(folder, !own.empty());
    checkOutputsBesideAxisFiles(request, folder);
    checkInputsBesideAxisFiles(request, folder);
    // Held until the last file is written: another run in the same folder
    // waits for this one.
    const FolderLock lock(
        folder, [&] { err << "Waiting for another run writing into " << folder << " to finish ..." << std::endl; },
        [&](const std::string& warning) { err << warning << std::flush; });

    StreamSink sink(out, err);
    const OutputRequest outputs = request.outputs;
    RunResult result = evaluate(std::move(request), sink);
    const int status = writeOutputsNamed(result, outputs, out, err, doing);
    if (kept)
        *kept = std::move(result);
    return status;
}

} // namespace

RunResult evaluate(EvaluationRequest request, Sink& sink)
{
    return evaluate(std::move(request.inputs), request.settings, sink);
}

int writeOutputs(const RunResult& result, const OutputRequest& outputs, std::ostream& out, std::ostream& err)
{
    const char* doing = "writing the axis files";
    try {
        return writeOutputsNamed(result, outputs, out, err, doing);
    } catch (const std::bad_alloc&) {
        throw Failure::line(std::string("Error: out of memory while ") + doing);
    }
}

int runRequest(EvaluationRequest request, std::ostream& out, std::ostream& err, RunResult* kept)
{
    const char* doing = "starting";
    try {
        return runNamed(std::move(request), out, err, doing, kept);
    } catch (const std::bad_alloc&) {
        // Unwinding has released the run's memory.
        out.flush();
        throw Failure::line(std::string("Error: out of memory while ") + doing);
    }
}

std::vector<std::string> inputFiles(const EvaluationRequest& request)
{
    const EvaluationInputs& in = request.inputs;
    std::vector<std::string> inputs;
    for (const char* suffix : kStructureSuffixes)
        inputs.push_back(in.trueStructure + suffix);
    const auto addSeries = [&inputs](FileSeries series) {
        for (; series.number >= 0 && canOpen(series.path(".pdb")); ++series.number)
            inputs.push_back(series.path(".pdb"));
    };
    if (!isEmptyInput(in.detectedHelices)) {
        inputs.push_back(in.detectedHelices + ".mrc");
        inputs.push_back(in.detectedHelices); // a map named with its ".mrc"
        addSeries(helixSeriesOfName(in.detectedHelices));
    }
    if (!isEmptyInput(in.detectedSticks)) {
        inputs.push_back(in.detectedSticks + ".pdb");
        addSeries(stickSeriesOfName(in.detectedSticks));
    }
    if (!in.sheetMap.empty())
        inputs.push_back(in.sheetMap + ".mrc");
    return inputs;
}

} // namespace sseval
