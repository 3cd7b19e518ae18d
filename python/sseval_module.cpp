// The Python module sseval: evaluate a detector from files or numpy arrays
// and get the result as the JSON document's dict, read and simulate maps as
// numpy arrays. The GIL is released while a map is read, made or evaluated,
// so threads evaluate side by side.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ResultViews.h"
#include "common/OutputFile.h"
#include "protein/StructureFile.h"
#include "simulate/Simulate.h"
#include "sseval/Evaluate.h"
#include "sseval/Failure.h"
#include "sseval/MRC.h"
#include "sseval/Options.h"
#include "sseval/Outputs.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using Triple = std::array<double, 3>;

// A density map for Python: the values as a numpy float32 array indexed
// [z, y, x] (x varies fastest in memory, as in an MRC file in x, y, z order),
// the voxel size and the origin in angstrom, each (x, y, z).
struct Map {
    py::array values;
    Triple voxelSize{1.0, 1.0, 1.0};
    Triple origin{0.0, 0.0, 0.0};
};

// The name a map given as an array takes in the result: its traces are
// numbered from 1, as those of a map named helix1 are.
const char* const kHelixArrayName = "array1";
const char* const kSheetArrayName = "sheet-array";

Triple tripleOf(const py::object& value, const char* what)
{
    if (py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)) {
        const double v = value.cast<double>();
        return {v, v, v};
    }
    std::vector<double> items;
    try {
        items = py::cast<std::vector<double>>(value);
    } catch (const py::cast_error&) {
        throw py::type_error(std::string(what) + " takes one number or three (x, y, z)");
    }
    if (items.size() != 3)
        throw py::value_error(std::string(what) + " takes one number or three (x, y, z)");
    return {items[0], items[1], items[2]};
}

// A map's values as a C-ordered float32 array of three dimensions (copied
// only when the given array is not one already).
py::array valuesOf(const py::object& values)
{
    auto array = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!array)
        throw py::type_error("a map's values must be a numpy array of numbers");
    if (array.ndim() != 3)
        throw py::value_error("a map's values must have three dimensions [z, y, x], not "
                              + std::to_string(array.ndim()));
    return std::move(array);
}

// A numpy array over the values of a map that stays alive as long as the
// array does.
py::array viewOf(std::unique_ptr<sseval::MRC> map)
{
    const sseval::MRC& m = *map;
    const auto nx = static_cast<py::ssize_t>(m.nx()), ny = static_cast<py::ssize_t>(m.ny()),
               nz = static_cast<py::ssize_t>(m.nz());
    const float* data = m.stored();
    py::capsule owner(map.release(), [](void* p) { delete static_cast<sseval::MRC*>(p); });
    py::array view(py::dtype::of<float>(), {nz, ny, nx},
                   {ny * nx * static_cast<py::ssize_t>(sizeof(float)), nx * static_cast<py::ssize_t>(sizeof(float)),
                    static_cast<py::ssize_t>(sizeof(float))},
                   data, owner);
    return view;
}

Map mapOf(std::unique_ptr<sseval::MRC> map)
{
    Map result;
    result.voxelSize = {map->apixX, map->apixY, map->apixZ};
    const sseval::Coordinate origin = map->origin();
    result.origin = {origin.x, origin.y, origin.z};
    result.values = viewOf(std::move(map));
    return result;
}

// The map as evaluate takes it, made while the GIL is held (it reads the
// array); warnings as read() would give them go to sink.
sseval::MRC mrcOf(const Map& map, sseval::Sink& sink)
{
    const py::array values = valuesOf(map.values);
    const auto shape = values.shape();
    for (int axis = 0; axis < 3; ++axis)
        if (shape[axis] < 1 || shape[axis] >= sseval::MRC::MAXLEN)
            throw sseval::Failure::line("Error: a map must have 1 to " + std::to_string(sseval::MRC::MAXLEN - 1)
                                        + " voxels along each axis, not " + std::to_string(shape[2]) + " x "
                                        + std::to_string(shape[1]) + " x " + std::to_string(shape[0]));
    sseval::MRC mrc;
    mrc.assign(static_cast<int>(shape[2]), static_cast<int>(shape[1]), static_cast<int>(shape[0]),
               static_cast<const float*>(values.data()), {map.voxelSize[0], map.voxelSize[1], map.voxelSize[2]},
               {map.origin[0], map.origin[1], map.origin[2]}, sink);
    return mrc;
}

// A path as a str or an os.PathLike, of str or bytes (decoded as the file
// system does); a NUL in it is no path.
std::string pathOf(const py::object& path)
{
    const std::string text = py::str(py::module_::import("os").attr("fsdecode")(path));
    if (text.find('\0') != std::string::npos)
        throw py::value_error("a path holds a NUL character: " + std::string(py::repr(path)));
    return text;
}

// A number as the command line takes it: Python's shortest form, which reads
// back as the same double.
std::string numberText(const py::object& value, const char* keyword)
{
    if (py::isinstance<py::bool_>(value) || !(py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)))
        throw py::type_error(std::string(keyword) + " takes a number");
    return py::repr(py::float_(value));
}

void warnAbout(const std::string& warnings)
{
    std::istringstream lines(warnings);
    std::string line;
    const py::object warn = py::module_::import("warnings").attr("warn");
    while (std::getline(lines, line))
        if (line.rfind("Warning", 0) == 0)
            warn(line, py::module_::import("builtins").attr("UserWarning"), 2);
}

// The last line of an error stream that says what went wrong.
std::string errorLine(const std::string& err)
{
    std::istringstream lines(err);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.rfind("Error", 0) == 0)
            found = line;
    return found.empty() ? "Error: the outputs could not be written" : found;
}

// The value a keyword gives its option, as the option table takes it: a
// flag's truth, a number as Python writes it, a word, or a path.
bool truthOf(const py::object& given, const std::string& keyword)
{
    try {
        return given.cast<bool>();
    } catch (const py::cast_error&) {
        throw py::type_error(keyword + " takes True or False");
    }
}

std::optional<std::string> optionValueOf(const sseval::Option& option, const py::object& given)
{
    switch (option.kind) {
    case sseval::OptionKind::Flag:
        return truthOf(given, option.keyword) ? std::optional<std::string>("") : std::nullopt;
    case sseval::OptionKind::Number:
        return numberText(given, option.keyword.c_str());
    case sseval::OptionKind::Text:
        if (!py::isinstance<py::str>(given))
            throw py::type_error(option.keyword + " takes a string, such as " + option.keyword + "=\""
                                 + (option.keyword == "chain" ? "A,B" : option.valueName) + "\"");
        return std::string(py::str(given));
    case sseval::OptionKind::Path:
        return pathOf(given);
    }
    return std::nullopt;
}

// The request a call of evaluate asks for. The keywords are the option
// table's: its evaluation options take their values as the command line
// does; summary, and json, html, chimerax and table (True), write into
// outdir, under the names the table gives them.
sseval::EvaluationRequest requestOf(const py::object& structure, const py::object& helices, const py::object& sticks,
                                    const py::kwargs& keywords, std::optional<Map>& helixArray,
                                    std::optional<Map>& sheetArray, std::string& folder)
{
    std::vector<sseval::GivenOption> given;
    std::vector<const sseval::Option*> files;
    bool summary = false, outdir = false;
    for (const auto& [key, value] : keywords) {
        const std::string keyword = py::str(key);
        const sseval::Option* option = sseval::findOptionByKeyword(keyword);
        if (option == nullptr)
            throw py::type_error("evaluate() got an unexpected keyword argument '" + keyword + "'");
        if (value.is_none())
            continue;
        const py::object object = py::reinterpret_borrow<py::object>(value);
        if (option->keyword == "outdir") {
            folder = pathOf(object);
            outdir = true;
            given.push_back({option, folder});
        } else if (option->room == sseval::OptionRoom::Output) {
            if (truthOf(object, keyword)) {
                if (option->kind == sseval::OptionKind::Flag)
                    summary = true;
                else
                    files.push_back(option);
            }
        } else if (option->keyword == "sheet_map" && py::isinstance<Map>(object)) {
            sheetArray = object.cast<Map>();
            given.push_back({option, kSheetArrayName});
        } else if (const std::optional<std::string> text = optionValueOf(*option, object)) {
            given.push_back({option, *text});
        }
    }
    if (!outdir && (summary || !files.empty()))
        throw py::value_error("json, html, chimerax, table and summary write files into outdir: give outdir");

    sseval::EvaluationRequest request;
    sseval::takeOptions(request, given);
    request.inputs.trueStructure = pathOf(structure);
    if (helices.is_none()) {
        request.inputs.detectedHelices = sseval::kEmptyInput;
    } else if (py::isinstance<Map>(helices)) {
        helixArray = helices.cast<Map>();
        request.inputs.detectedHelices = kHelixArrayName;
    } else {
        request.inputs.detectedHelices = pathOf(helices);
    }
    request.inputs.detectedSticks = sticks.is_none() ? std::string(sseval::kEmptyInput) : pathOf(sticks);
    if (!folder.empty()) {
        request.inputs.report = folder + "/report.csv";
        request.outputs.summary = summary;
        for (const sseval::Option* file : files) {
            const std::string path = folder + "/" + file->fileName;
            if (file->keyword == "json")
                request.outputs.json = path;
            else if (file->keyword == "html")
                request.outputs.html = path;
            else if (file->keyword == "chimerax")
                request.outputs.chimerax = path;
            else if (file->keyword == "table")
                request.outputs.table = path;
        }
    }
    return request;
}

// Runs a request built from evaluate's arguments, writing into folder when
// there is one, and returns its Result; warnings come first among the
// warnings raised.
py::object evaluateRequest(sseval::EvaluationRequest request, const std::string& folder, std::string warnings);

py::object evaluate(const py::object& structure, const py::object& helices, const py::object& sticks,
                  const py::kwargs& keywords)
{
    std::optional<Map> helixArray, sheetArray;
    std::string folder;
    sseval::EvaluationRequest request = requestOf(structure, helices, sticks, keywords, helixArray, sheetArray, folder);
    sseval::RecordingSink arraySink;
    if (helixArray)
        request.inputs.helixMap = mrcOf(*helixArray, arraySink);
    if (sheetArray)
        request.inputs.sheetMapValues = mrcOf(*sheetArray, arraySink);

    // Without an outdir nothing is written, and nothing names a file.
    request.settings.writesFiles = !folder.empty();
    // Ctrl-C is looked for between the evaluation's stages: its
    // KeyboardInterrupt is kept and raised once the evaluation has stopped.
    std::optional<py::error_already_set> interruption;
    request.settings.interrupted = [&interruption] {
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() == 0)
            return false;
        interruption.emplace(); // takes the error the signal's handler raised
        return true;
    };
    try {
        return evaluateRequest(std::move(request), folder, arraySink.warningText);
    } catch (const sseval::Failure&) {
        if (interruption)
            throw *interruption;
        throw;
    }
}

py::object evaluateRequest(sseval::EvaluationRequest request, const std::string& folder, std::string warnings)
{
    std::shared_ptr<sseval_python::ResultHolder> held;
    if (folder.empty()) {
        sseval::RecordingSink sink;
        {
            py::gil_scoped_release released;
            held = sseval_python::holdResult(sseval::evaluate(std::move(request), sink));
        }
        warnings += sink.warningText;
    } else {
        std::ostringstream out, err;
        int status = 0;
        {
            py::gil_scoped_release released;
            sseval::RunResult result;
            try {
                status = sseval::runRequest(std::move(request), out, err, &result);
            } catch (...) {
                // What was printed before the failure stays with the run's files.
                sseval::writeTextFile(folder + "/console.txt", out.str());
                sseval::writeTextFile(folder + "/comparisons.txt", err.str());
                throw;
            }
            held = sseval_python::holdResult(std::move(result));
            sseval::writeTextFile(folder + "/console.txt", out.str());
            sseval::writeTextFile(folder + "/comparisons.txt", err.str());
        }
        if (status != 0)
            throw sseval::Failure::line(errorLine(err.str()), status);
        warnings += err.str();
    }
    warnAbout(warnings);
    return sseval_python::resultObject(std::move(held));
}

Map readMap(const py::object& path)
{
    const std::string file = pathOf(path);
    auto map = std::make_unique<sseval::MRC>();
    sseval::RecordingSink sink;
    {
        py::gil_scoped_release released;
        map->read(file, sink);
    }
    warnAbout(sink.warningText);
    return mapOf(std::move(map));
}

Map simulate(const py::object& structure, const py::object& resolution, const py::object& voxel,
             const py::object& chain, const py::object& residues, const std::string& elements,
             const py::object& margin, const py::object& noise, const py::object& seed)
{
    std::vector<std::string> args = {"sseval-simulate", "--resolution", numberText(resolution, "resolution"),
                                     "--voxel", numberText(voxel, "voxel"), "--elements", elements};
    if (!chain.is_none())
        args.insert(args.end(), {"--chain", py::str(chain)});
    if (!residues.is_none()) {
        if (py::isinstance<py::str>(residues)) {
            args.insert(args.end(), {"--residues", residues.cast<std::string>()});
        } else {
            for (const py::handle range : residues)
                args.insert(args.end(), {"--residues", py::str(range)});
        }
    }
    if (!margin.is_none())
        args.insert(args.end(), {"--margin", numberText(margin, "margin")});
    args.insert(args.end(), {"--noise", numberText(noise, "noise")});
    args.insert(args.end(), {"--seed", py::str(seed)});
    // The structure file itself, or its name without extension as evaluate
    // takes it: the first of the files the command line would try.
    std::string file = pathOf(structure);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        for (const char* suffix : sseval::kStructureSuffixes)
            if (std::filesystem::is_regular_file(file + suffix, ec)) {
                file += suffix;
                break;
            }
    args.push_back(file);
    auto map = std::make_unique<sseval::MRC>();
    sseval::RecordingSink sink;
    {
        py::gil_scoped_release released;
        *map = sseval::simulateMapOf(args, sink);
    }
    warnAbout(sink.warningText);
    return mapOf(std::move(map));
}

void writeMap(const Map& map, const py::object& path)
{
    sseval::RecordingSink sink;
    sseval::MRC mrc = mrcOf(map, sink);
    const std::string file = pathOf(path);
    py::gil_scoped_release released;
    mrc.write(file);
}

} // namespace

PYBIND11_MODULE(sseval, m)
{
    m.doc() = "Evaluate a detector of protein helices and strands in cryo-EM density maps against the true "
              "structure, from files or numpy arrays; results as the JSON document's dict.";
    m.attr("__version__") = SSEVAL_VERSION;

    // sseval.Error: the tool's message, and the exit status the command line
    // would end with.
    static py::exception<sseval::Failure> error(m, "Error", PyExc_Exception);
    error.doc() = "An input or option the tool cannot go on with: str(e) is the tool's message, e.status the exit "
                  "status the command line would end with.";
    // sseval.InputNotFoundError: an input file that does not exist, both an
    // sseval.Error and a FileNotFoundError (errno ENOENT, its filename).
    static PyObject* notFound = PyErr_NewExceptionWithDoc(
        "sseval.InputNotFoundError",
        "An input file that does not exist: an sseval.Error and a FileNotFoundError, with errno, filename and "
        "status.",
        py::make_tuple(py::handle(error.ptr()), py::handle(PyExc_FileNotFoundError)).ptr(), nullptr);
    m.attr("InputNotFoundError") = py::handle(notFound);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const sseval::Failure& failure) {
            std::error_code ec;
            const std::string& file = failure.unopenedFile();
            const bool missing = !file.empty() && !std::filesystem::exists(file, ec);
            py::handle type = missing ? py::handle(notFound) : py::handle(error.ptr());
            py::object raised = missing ? type(ENOENT, failure.message(), file) : type(failure.message());
            raised.attr("status") = failure.status();
            PyErr_SetObject(type.ptr(), raised.ptr());
        }
    });

    py::class_<Map>(m, "Map",
                    "A density map: values, a numpy float32 array indexed [z, y, x] (x varies fastest, as in an MRC "
                    "file in x, y, z order); voxel_size and origin in angstrom, each (x, y, z).")
        .def(py::init([](const py::object& values, const py::object& voxelSize, const py::object& origin) {
                 Map map;
                 map.values = valuesOf(values);
                 map.voxelSize = tripleOf(voxelSize, "voxel_size");
                 map.origin = tripleOf(origin, "origin");
                 return map;
             }),
             "values"_a, "voxel_size"_a = 1.0, "origin"_a = py::make_tuple(0.0, 0.0, 0.0),
             "A map of values [z, y, x] (converted to float32 when it is not), voxel_size one number or (x, y, z), "
             "origin (x, y, z), the position of values[0, 0, 0] in angstrom.")
        .def_readonly("values", &Map::values, "the values, a float32 array indexed [z, y, x]")
        .def_property_readonly(
            "voxel_size", [](const Map& map) { return py::make_tuple(map.voxelSize[0], map.voxelSize[1], map.voxelSize[2]); },
            "the voxel size along x, y and z, angstrom")
        .def_property_readonly(
            "origin", [](const Map& map) { return py::make_tuple(map.origin[0], map.origin[1], map.origin[2]); },
            "the position of values[0, 0, 0], angstrom (x, y, z)")
        .def("write", &writeMap, "path"_a,
             "Writes the map as an MRC file (mode 2, x, y, z order), whole or not at all.")
        .def("__repr__", [](const Map& map) {
            const auto shape = map.values.shape();
            std::ostringstream text;
            text << "sseval.Map(" << shape[2] << " x " << shape[1] << " x " << shape[0] << " voxels of ("
                 << map.voxelSize[0] << ", " << map.voxelSize[1] << ", " << map.voxelSize[2] << ") A, origin ("
                 << map.origin[0] << ", " << map.origin[1] << ", " << map.origin[2] << "))";
            return text.str();
        });

    m.def("evaluate", &evaluate, "structure"_a, "helices"_a = py::none(), "sticks"_a = py::none(),
        R"(Evaluates the detections against the true structure and returns the result as a dict equal to the
JSON document the command line writes with --json (without outdir, outputFolder and each trace's file are None).

structure: the true structure, a path without extension (x reads x.pdb, x.pdb.gz, x.cif, x.cif.gz or x.mmcif).
helices: the detected helices: None, a path without extension (a .mrc map or the first of a numbered series of
    point files), or a Map (named "array1" in the result, its traces numbered from 1).
sticks: the detected sticks: None or a point file's path without .pdb.
Every other keyword is the command-line option of the same name (chain="A,B", ss="dssp", level=0.5,
split=True, one_to_one=True, map_metrics=True, sheet_map=path or Map, ...). Nothing is written unless outdir is
given: then the axis files, report.csv, console.txt and comparisons.txt go into it, and json, html, chimerax,
table (True) add result.json, report.html, scene.cxc and elements.csv. Warnings come as UserWarning; an input the
tool cannot go on with raises sseval.Error. The GIL is released while the evaluation runs.)");

    sseval_python::bindResultViews(m);
    m.def("_views", &sseval_python::viewTable, "The result's view classes and their attributes, for the type stub.");
    m.def(
        "options",
        [] {
            py::list listed;
            for (const sseval::Option& option : sseval::optionTable()) {
                const char* kinds[] = {"flag", "number", "text", "path"};
                listed.append(py::dict("name"_a = option.name, "keyword"_a = option.keyword,
                                       "kind"_a = kinds[static_cast<int>(option.kind)],
                                       "room"_a = option.room == sseval::OptionRoom::Output ? "output" : "evaluation",
                                       "value"_a = option.valueName, "help"_a = option.help,
                                       "file"_a = option.fileName));
            }
            return listed;
        },
        "The option table evaluate's keywords come from: for each option its command-line name, its keyword, its "
        "kind (flag, number, text or path), its room (evaluation, or output: a file written into outdir), its "
        "value as the help shows it, its help and the file it writes.");
    m.def("read_map", &readMap, "path"_a,
          "Reads an MRC map as the tool reads one: the values on x, y, z axes whatever the file's axis order, the map's "
          "own memory indexed [z, y, x].");
    m.def("simulate", &simulate, "structure"_a, py::kw_only(), "resolution"_a = 6.0, "voxel"_a = 1.0,
          "chain"_a = py::none(), "residues"_a = py::none(), "elements"_a = "helices", "margin"_a = py::none(),
          "noise"_a = 0.0, "seed"_a = 1,
          "The map a perfect detector would give, as sseval-simulate makes it (not written): a Gaussian of each "
          "heavy atom of the chosen elements' residues. structure: the file, or its name without extension as "
          "evaluate takes it. residues: 'A:95-102' ranges, a string or a list.");
}
