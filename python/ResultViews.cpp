/*
 * Turns a finished run into Python objects that read its JSON document on demand. holdResult
 * stores the run and its document in one shared holder, and resultObject wraps that holder as the
 * Python Result. From there fieldValue looks up a key and yields a plain value, a nested view or a
 * numpy column, while axes come straight from the run's memory. One table, viewClasses, drives the
 * binding, the repr and the list that viewTable returns. Views keep raw pointers into the
 * document, so it must stay unchanged once views exist, and bindResultViews must have run before
 * an object is made.
 */
#include "ResultViews.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "report/JsonResult.h"

namespace py = pybind11;
using namespace pybind11::literals;
using json = nlohmann::ordered_json;

namespace sseval_python {

// The result and its document, made together once and read by every view.
struct ResultHolder {
    // Axis arrays point into the elements and detections in here, so neither these lists nor their
    // axes may change while such an array exists.
    sseval::RunResult run;
    // Views hold addresses of nodes inside this document. An ordered_json object stores its
    // members in a vector, so adding a key could move them and leave those addresses dangling.
    json document;
};

// Takes the result by value so that a caller can move it in. It makes no Python object itself;
// that is left to resultObject.
std::shared_ptr<ResultHolder> holdResult(sseval::RunResult result)
{
    auto held = std::make_shared<ResultHolder>();
    held->run = std::move(result);
    // Built from the run already in the holder, because the parameter has been moved from by now.
    held->document = sseval::resultDocument(held->run);
    return held;
}

namespace {

// The view classes. Each wraps one object of the document (or, for Curve,
// one array) and reads its keys as attributes.
enum Kind {
    // The values serve as indexes into viewClasses() and as the template argument of View, so
    // their order must be the order of the table's entries. A new class needs its enumerator and
    // its entry at the same place.
    kElement,
    kTrace,
    kSummary,
    kClassSummary,
    kElementFigures,
    kStatistics,
    kResidueCounts,
    kTraceCounts,
    kFalseTraces,
    kMapMetrics,
    kClassMapMetrics,
    kVoxelCounts,
    kCurve,
    kBestF1,
    kMapResidues,
    kResidueFigures,
    kMapSegments,
    kSegmentFigures,
    // Not a class but the number of them: it ends the integer sequences that bind the classes and
    // pick one at run time, so new classes go before it.
    kKinds,
    // For a field that is no view; it lies outside the sequence 0 to kKinds - 1, so makeViewOf
    // matches nothing and gives None.
    kNone = -1,
};

// How a field's value is read: as JSON gives it, as the view of another
// class, or (in a Curve) as a numpy column of the array's objects.
enum class Read { Plain, View, Column };

// A key of the document as its attribute: camelCase in snake_case
// (bestF1 is best_f1).
std::string snakeCase(const char* key)
{
    std::string name;
    // Each capital becomes an underscore and its small letter, while digits pass unchanged:
    // twoWayDistance gives two_way_distance and q3 stays q3. Two capitals in a row would each get
    // an underscore.
    for (const char* c = key; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z')
            name += std::string("_") + static_cast<char>(*c - 'A' + 'a');
        else
            name += *c;
    }
    return name;
}

// One row of a class's table: which key to look up, under which attribute, and how to read what is
// found there.
struct Field {
    // Not explicit, so that the table can write a plain field as just {"number", "int"}; the
    // defaults then make it a Plain read with no view class.
    Field(const char* key_, const char* type_, Read read_ = Read::Plain, int view_ = kNone)
        : attribute(snakeCase(key_)), key(key_), type(type_), read(read_), view(view_)
    {
    }
    std::string attribute; // the key in snake_case
    // Kept as pointers without a copy, here and for the type, so both must be string literals or
    // otherwise outlive the table.
    const char* key;
    const char* type; // its Python type, for the stub
    Read read;
    // The Kind of the nested view; it is used for Read::View alone.
    int view;
};

// One Python class as data. Adding an attribute that mirrors a document key takes a new Field here
// and no new binding code.
struct ViewClass {
    const char* name;
    const char* doc;
    // The order matters to a user: __repr__ prints the first four plain fields, and viewTable
    // lists them in this order.
    std::vector<Field> fields;
};

// Text for docstrings and the stub. Nothing checks a value against it; the None comes from a null
// or absent key when the field is read.
const char* const kOptFloat = "Optional[float]";
const char* const kOptInt = "Optional[int]";

// The type is what the documentation shows and the kind is what selects the class, so
// "Optional[ClassMapMetrics]" and "ClassMapMetrics" would share one kind.
Field view(const char* key, const char* type, int kind)
{
    return {key, type, Read::View, kind};
}

// For a field of an array of objects: the key is looked up in each item of the array, not in the
// node itself.
Field column(const char* key)
{
    return {key, "numpy.typing.NDArray[numpy.float64]", Read::Column};
}

std::vector<Field> statisticsFields()
{
    return {{"mean", kOptFloat}, {"median", kOptFloat}, {"max", kOptFloat}};
}

// The single source for names, docstrings and fields. Entry K describes View<K>, so reordering
// entries without the enumerators would bind a class under another's name.
const std::vector<ViewClass>& viewClasses()
{
    // Static, so it is built on the first call, and the references handed out stay valid for later
    // calls such as those from __repr__.
    static const std::vector<ViewClass> classes = {
        {"Element",
         "A true helix or strand and how it was reproduced (one of Result.elements).",
         {{"kind", "str"},
          {"number", "int"},
          {"chain", "str"},
          {"firstResidue", "int"},
          {"lastResidue", "int"},
          {"residues", "str"},
          {"axisLength", kOptFloat},
          {"trace", kOptInt},
          {"residueSensitivity", kOptFloat},
          {"lengthTrueAxis", kOptFloat},
          {"lengthDetectedAxis", kOptFloat},
          {"twoWayDistance", kOptFloat},
          {"crossDisplacement", kOptFloat},
          {"lengthDisplacement", kOptFloat},
          {"lengthErrorProportion", kOptFloat},
          {"angle", kOptFloat},
          {"falsePositives", kOptInt}}},
        {"Trace",
         "A detected element (one of Result.traces).",
         {{"position", "int"},
          {"length", kOptFloat},
          {"keptFor", "list[int]"},
          {"number", kOptInt},
          {"kind", "Optional[str]"},
          {"source", "Optional[str]"},
          {"name", "Optional[str]"},
          {"file", "Optional[str]"},
          {"mapLabel", kOptInt},
          {"onShortElement", "Optional[bool]"}}},
        {"Summary",
         "The summary figures of a run (Result.summary).",
         {view("helix", "ClassSummary", kClassSummary),
          view("strand", "ClassSummary", kClassSummary),
          view("falseTraces", "FalseTraces", kFalseTraces),
          {"helixSpecificityPercent", kOptFloat},
          {"tracesOnShortElements", "int"}}},
        {"ClassSummary",
         "The figures of the helices or of the strands.",
         {view("elements", "ElementFigures", kElementFigures),
          view("residues", "ResidueCounts", kResidueCounts),
          view("traces", "TraceCounts", kTraceCounts)}},
        {"ElementFigures",
         "How many elements were found, and the statistics of their errors.",
         {{"total", "int"},
          {"withAxis", "int"},
          {"matched", "int"},
          {"detectionRate", kOptFloat},
          {"segmentDetected", "int"},
          {"segmentDetectionRate", kOptFloat},
          view("twoWayDistance", "Statistics", kStatistics),
          view("crossDisplacement", "Statistics", kStatistics),
          view("lengthDisplacement", "Statistics", kStatistics),
          view("lengthErrorProportion", "Statistics", kStatistics),
          view("angle", "Statistics", kStatistics)}},
        {"Statistics", "The mean, median and maximum of a figure over the matched elements.", statisticsFields()},
        {"ResidueCounts",
         "Residues in and out of the class against those the traces cover, with the rates.",
         {{"truePositives", "int"},
          {"falsePositives", "int"},
          {"falseNegatives", "int"},
          {"trueNegatives", "int"},
          {"sensitivity", kOptFloat},
          {"specificity", kOptFloat},
          {"precision", kOptFloat},
          {"f1", kOptFloat}}},
        {"TraceCounts",
         "A class's traces: how many, how many false, and how many lie on a short element.",
         {{"count", "int"},
          {"falseCount", "int"},
          {"falseTotalLength", kOptFloat},
          {"onShortElementCount", "int"}}},
        {"FalseTraces", "The traces kept for no element.",
         {{"count", "int"}, {"totalLength", kOptFloat}}},
        {"MapMetrics",
         "The maps' voxel, residue and segment figures (Result.map_metrics).",
         {{"distance", "float"},
          view("helix", "Optional[ClassMapMetrics]", kClassMapMetrics),
          view("strand", "Optional[ClassMapMetrics]", kClassMapMetrics),
          view("residues", "MapResidues", kMapResidues),
          view("segments", "MapSegments", kMapSegments)}},
        {"ClassMapMetrics",
         "One map's voxel figures against the voxels near the true elements of its class.",
         {{"map", "str"},
          {"level", kOptFloat},
          view("voxels", "VoxelCounts", kVoxelCounts),
          view("curve", "Curve", kCurve),
          {"averagePrecision", kOptFloat},
          view("bestF1", "BestF1", kBestF1)}},
        {"VoxelCounts",
         "The map's voxels at its level against the voxels near the true elements.",
         {{"truePositives", "int"},
          {"falsePositives", "int"},
          {"falseNegatives", "int"},
          {"falseAway", "int"},
          {"precision", kOptFloat},
          {"recall", kOptFloat},
          {"f1", kOptFloat}}},
        {"Curve", "The precision-recall curve over levels, as numpy columns (NaN where undefined).",
         {column("level"), column("precision"), column("recall")}},
        {"BestF1", "The level of the best F1 over the curve, and that F1.",
         {{"level", kOptFloat}, {"f1", kOptFloat}}},
        {"MapResidues",
         "The residues' majority class in the maps.",
         {view("helix", "ResidueFigures", kResidueFigures),
          view("strand", "ResidueFigures", kResidueFigures),
          {"count", "int"},
          {"correct", "int"},
          {"q3", kOptFloat},
          {"correctTwoState", "int"},
          {"q2", kOptFloat}}},
        {"ResidueFigures",
         "Residues of a class against those the maps give the class.",
         {{"truePositives", "int"},
          {"falsePositives", "int"},
          {"falseNegatives", "int"},
          {"sensitivity", kOptFloat},
          {"precision", kOptFloat},
          {"f1", kOptFloat}}},
        {"MapSegments", "The true segments the maps find, by class.",
         {view("helix", "SegmentFigures", kSegmentFigures),
          view("strand", "SegmentFigures", kSegmentFigures)}},
        {"SegmentFigures", "How many true segments of a class, and how many the map finds.",
         {{"segments", "int"}, {"found", "int"}, {"foundFraction", kOptFloat}}},
    };
    return classes;
}

// A JSON value as json.loads gives it; a byte that is not UTF-8 reads as
// U+FFFD, as the JSON text writes it.
py::object toPython(const json& value)
{
    // Signed and unsigned integers are read apart, so that an unsigned value above the signed
    // 64-bit range keeps its value. Arrays and objects recurse, giving fresh lists and dicts that
    // a caller may change without touching the result.
    switch (value.type()) {
    case json::value_t::null: return py::none();
    case json::value_t::boolean: return py::bool_(value.get<bool>());
    case json::value_t::number_integer: return py::int_(value.get<std::int64_t>());
    case json::value_t::number_unsigned: return py::int_(value.get<std::uint64_t>());
    case json::value_t::number_float: return py::float_(value.get<double>());
    case json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        // Decoded by hand because a plain conversion from std::string is strict and would throw on
        // a byte that is not UTF-8.
        PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
        if (decoded == nullptr)
            throw py::error_already_set();
        // The decoder returns a new reference, so it is taken over here without another increment,
        // which would leak the string.
        return py::reinterpret_steal<py::object>(decoded);
    }
    case json::value_t::array: {
        py::list items;
        for (const json& item : value)
            items.append(toPython(item));
        // The function returns py::object, not py::list, so the move hands over the reference
        // instead of counting a second one.
        return std::move(items);
    }
    case json::value_t::object: {
        py::dict items;
        for (const auto& [key, item] : value.items())
            items[py::str(key)] = toPython(item);
        return std::move(items);
    }
    case json::value_t::binary:
    case json::value_t::discarded: break;
    }
    return py::none();
}

// A view: the held result, the node it reads and, for an element or a
// trace, its place in the result's lists.
template <int K>
struct View {
    // Shared ownership lets a view outlive the Result it came from: a summary kept alone in Python
    // still has its document. The template argument makes each view a C++ type of its own, as
    // pybind11 ties one Python class to one C++ type.
    std::shared_ptr<ResultHolder> held;
    // Points into held->document and owns nothing. makeView never passes a null here, so the bound
    // methods dereference it without a check.
    const json* node;
    // Meaningful for views made by listOf, where it finds the axis in the run; elsewhere it stays
    // 0.
    std::size_t index = 0;
};

// The default index belongs to this declaration; the definition below must not repeat it.
py::object makeView(int kind, const std::shared_ptr<ResultHolder>& held, const json* node, std::size_t index = 0);

// Turns a kind known only at run time into a template argument. The fold compares it with each K
// in turn and casts at the one match: kind 5 makes a View<5>, a Statistics. The ", 0" gives both
// branches of the conditional the same type.
template <int... K>
py::object makeViewOf(std::integer_sequence<int, K...>, int kind, const std::shared_ptr<ResultHolder>& held,
                      const json* node, std::size_t index)
{
    py::object made = py::none();
    ((kind == K ? (made = py::cast(View<K>{held, node, index}), 0) : 0), ...);
    return made;
}

py::object makeView(int kind, const std::shared_ptr<ResultHolder>& held, const json* node, std::size_t index)
{
    // An absent key and a JSON null both read as None, which is how an optional view such as
    // map_metrics comes out when it has no figures.
    if (node == nullptr || node->is_null())
        return py::none();
    return makeViewOf(std::make_integer_sequence<int, kKinds>(), kind, held, node, index);
}

// Looks up without inserting, as find leaves the document alone. The pointer returned refers to
// the node in place, so a view can keep it; null means the key is absent or the node is no object.
const json* member(const json& node, const char* key)
{
    if (!node.is_object())
        return nullptr;
    const auto found = node.find(key);
    return found == node.end() ? nullptr : &*found;
}

// The one reader behind all table-driven attributes and __repr__. It works anew on each access, so
// nothing is cached in the view.
py::object fieldValue(const std::shared_ptr<ResultHolder>& held, const json& node, const Field& field)
{
    if (field.read == Read::Column) {
        // node is the curve's array of points.
        py::array_t<double> values(static_cast<py::ssize_t>(node.size()));
        double* out = values.mutable_data();
        for (std::size_t i = 0; i < node.size(); ++i) {
            const json* v = member(node[i], field.key);
            // A null or absent figure becomes NaN so that the columns keep equal lengths and row i
            // is the same point in each. Points with precision 0.8, null and 0.5 give [0.8, nan,
            // 0.5].
            out[i] = v && v->is_number() ? v->get<double>() : std::nan("");
        }
        return std::move(values);
    }
    const json* value = member(node, field.key);
    if (field.read == Read::View)
        return makeView(field.view, held, value);
    return value ? toPython(*value) : py::none();
}

// An axis of the result as a read-only (N, 3) numpy view of its points, x,
// y and z in angstrom; the result stays alive as long as the view does.
py::array axisView(const std::shared_ptr<ResultHolder>& held, const sseval::Axis& axis)
{
    // The array below steps over the points by byte strides and reads x, y and z as adjacent
    // doubles; a further member in Coordinate would break that, so it stops the build.
    static_assert(sizeof(sseval::Coordinate) == 3 * sizeof(double), "a point is three doubles");
    // A heap copy of the shared pointer, owned by the capsule. When numpy drops the array's base,
    // the capsule's deleter releases this share of the result.
    auto* keep = new std::shared_ptr<ResultHolder>(held);
    py::capsule owner(keep, [](void* p) { delete static_cast<std::shared_ptr<ResultHolder>*>(p); });
    // An empty axis has no front() to point at, so its array of shape (0, 3) gets this address,
    // from which no element is read.
    static const double none[3] = {0.0, 0.0, 0.0};
    const double* data = axis.empty() ? none : &axis.front().x;
    // Passing an owner makes numpy use the memory in place instead of copying it. The strides are
    // 24 bytes from point to point and 8 from x to y to z.
    py::array view(py::dtype::of<double>(), {static_cast<py::ssize_t>(axis.size()), py::ssize_t(3)},
                   {static_cast<py::ssize_t>(sizeof(sseval::Coordinate)), static_cast<py::ssize_t>(sizeof(double))},
                   data, owner);
    // An array over foreign memory starts out writable here; without this, Python code could alter
    // the run that other views share.
    view.attr("setflags")("write"_a = false);
    return view;
}

template <int K>
void bindView(py::module_& m)
{
    // Refers into the static table, so the name and docstring outlive the registration.
    const ViewClass& info = viewClasses()[K];
    auto cls = py::class_<View<K>>(m, info.name, info.doc);
    for (const Field& field : info.fields) {
        // The lambda captures the field by value, as it is called long after this loop has ended.
        // The field's type text becomes the property's docstring.
        cls.def_property_readonly(field.attribute.c_str(), [field](const View<K>& v) { return fieldValue(v.held, *v.node, field); },
                                  (std::string(field.type)).c_str());
    }
    cls.def(
        "to_dict", [](const View<K>& v) { return toPython(*v.node); },
        "The figures as the result's dict holds them (for a curve, its list of points).");
    // Shows at most four plain fields and skips nested views and columns, to keep the text short.
    // A BestF1 with level 0.5 and F1 0.8 prints as sseval.BestF1(level=0.5, f1=0.8).
    cls.def("__repr__", [](const View<K>& v) {
        const ViewClass& c = viewClasses()[K];
        std::string text = std::string("sseval.") + c.name + "(";
        int shown = 0;
        for (const Field& field : c.fields) {
            if (field.read != Read::Plain || shown == 4)
                continue;
            text += (shown++ ? ", " : "") + field.attribute + "="
                    + std::string(py::repr(fieldValue(v.held, *v.node, field)));
        }
        return text + (shown == 4 ? ", ...)" : ")");
    });
    // Two views of one class compare their JSON nodes. Anything else is compared by Python's own
    // equality with the plain form, so a view equals the dict that to_dict gives.
    cls.def("__eq__", [](const View<K>& v, const py::object& other) {
        if (py::isinstance<View<K>>(other))
            return *v.node == *other.cast<const View<K>&>().node;
        return toPython(*v.node).equal(other);
    });
    // The document's node carries no axis for this, so it is fetched from the run by position.
    // That relies on the document listing elements in the order of run.elements; at() throws if
    // the index is out of range.
    if constexpr (K == kElement) {
        cls.def_property_readonly(
            "axis",
            [](const View<K>& v) { return axisView(v.held, v.held->run.elements.at(v.index).axis); },
            "numpy.typing.NDArray[numpy.float64]: the axis matched, (N, 3) points at 0.1 A (a read-only view)");
    }
    if constexpr (K == kTrace) {
        cls.def_property_readonly(
            "axis",
            [](const View<K>& v) -> py::object {
                // A trace without a detection at its position has no axis to show and reads as
                // None. The lambda names its return type because None and an array are different
                // C++ types.
                if (v.index >= v.held->run.detections.size())
                    return py::none();
                return axisView(v.held, v.held->run.detections[v.index].axis);
            },
            "Optional[numpy.typing.NDArray[numpy.float64]]: the trace's axis, (N, 3) points at 0.1 A (a read-only "
            "view)");
    }
}

// Binds one class per number of the sequence, in table order.
template <int... K>
void bindViews(py::module_& m, std::integer_sequence<int, K...>)
{
    (bindView<K>(m), ...);
}

// sseval.Result: what evaluate returns.
struct Result {
    // Copies of a Result share this holder, and so does each view made from it.
    std::shared_ptr<ResultHolder> held;
};

// Passes each item's position along, which is what lets an element or trace find its axis. An
// absent key gives an empty list, and a new list is made on each access.
py::list listOf(const std::shared_ptr<ResultHolder>& held, const char* key, int kind)
{
    py::list items;
    const json* list = member(held->document, key);
    if (list && list->is_array())
        for (std::size_t i = 0; i < list->size(); ++i)
            items.append(makeView(kind, held, &(*list)[i], i));
    return items;
}

// Keys come in the order the document holds them; iteration over a Result goes through here too.
py::list keysOf(const Result& r)
{
    py::list keys;
    for (const auto& item : r.held->document.items())
        keys.append(py::str(item.key()));
    return keys;
}

} // namespace

// Needs the Python interpreter and the registered Result class, as py::cast fails for an
// unregistered type.
py::object resultObject(std::shared_ptr<ResultHolder> held)
{
    return py::cast(Result{std::move(held)});
}

void bindResultViews(py::module_& m)
{
    // Registers the view classes, without which makeView's cast would throw when a property of the
    // Result is read.
    bindViews(m, std::make_integer_sequence<int, kKinds>());
    py::class_<Result>(m, "Result",
                       "The result of evaluate: typed views of its elements, traces, summary and map figures, "
                       "the inputs and thresholds as dicts, and to_dict(), the JSON document's dict. Read as a "
                       "mapping too (result[\"summary\"]), as the dict it was.")
        .def_property_readonly(
            "elements", [](const Result& r) { return listOf(r.held, "elements", kElement); },
            "list[Element]: every true element, helices first")
        .def_property_readonly(
            "traces", [](const Result& r) { return listOf(r.held, "traces", kTrace); },
            "list[Trace]: every detection, detected helices first")
        .def_property_readonly(
            "summary", [](const Result& r) { return makeView(kSummary, r.held, member(r.held->document, "summary")); },
            "Summary: the summary figures")
        .def_property_readonly(
            "map_metrics",
            [](const Result& r) { return makeView(kMapMetrics, r.held, member(r.held->document, "mapMetrics")); },
            "Optional[MapMetrics]: the map figures (map_metrics=True or a sheet map), else None")
        .def_property_readonly(
            "inputs", [](const Result& r) { return toPython(r.held->document["inputs"]); },
            "dict[str, Any]: the inputs as the JSON document records them")
        .def_property_readonly(
            "thresholds", [](const Result& r) { return toPython(r.held->document["thresholds"]); },
            "dict[str, Any]: the thresholds and rules the matching used")
        .def_property_readonly(
            "output_folder", [](const Result& r) { return toPython(r.held->document["outputFolder"]); },
            "str: where the axis files are named")
        .def("to_dict", [](const Result& r) { return toPython(r.held->document); },
             "dict[str, Any]: the whole result, equal to the JSON document sseval --json writes")
        .def("keys", &keysOf, "list[str]: the JSON document's keys")
        .def("__getitem__", [](const Result& r, const std::string& key) {
            // Gives plain dicts and lists, unlike the properties: result["summary"] is a dict
            // where result.summary is a view.
            const json* value = member(r.held->document, key.c_str());
            if (value == nullptr)
                throw py::key_error(key);
            return toPython(*value);
        })
        .def("__contains__", [](const Result& r, const std::string& key) {
            return member(r.held->document, key.c_str()) != nullptr;
        })
        .def("__len__", [](const Result& r) { return r.held->document.size(); })
        .def("__iter__", [](const Result& r) { return py::iter(keysOf(r)); })
        .def("get", [](const Result& r, const std::string& key, const py::object& otherwise) {
            // The default stands in for an absent key alone; a key that is present with null gives
            // None.
            const json* value = member(r.held->document, key.c_str());
            return value ? toPython(*value) : otherwise;
        }, py::arg("key"), py::arg("default") = py::none())
        .def("__eq__", [](const Result& r, const py::object& other) {
            // Compares the documents, not the runs, so a difference the document does not record
            // leaves two results equal.
            if (py::isinstance<Result>(other))
                return r.held->document == other.cast<const Result&>().held->document;
            return toPython(r.held->document).equal(other);
        })
        .def("__repr__", [](const Result& r) {
            return "sseval.Result(" + std::to_string(r.held->run.elements.size()) + " elements, "
                   + std::to_string(r.held->run.detections.size()) + " traces)";
        });
    // Makes isinstance(result, collections.abc.Mapping) true. Registering adds no methods, which
    // is why the mapping methods above are written out.
    py::module_::import("collections.abc").attr("Mapping").attr("register")(m.attr("Result"));
}

// Gives (name, docstring, [(attribute, type), ...]) per class, in table order. The axis properties
// of Element and Trace are bound outside the table and so do not appear, nor does Result.
py::list viewTable()
{
    py::list table;
    for (const ViewClass& c : viewClasses()) {
        py::list fields;
        for (const Field& f : c.fields)
            fields.append(py::make_tuple(f.attribute, f.type));
        table.append(py::make_tuple(c.name, c.doc, fields));
    }
    return table;
}

} // namespace sseval_python
