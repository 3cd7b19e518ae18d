"""The Python module against the command line: the same JSON, maps from numpy
and from files alike, errors, threads and memory."""

import errno
import json
import os
import pathlib
import shutil
import signal
import subprocess
import threading
import time
import warnings

import numpy
import pytest

import sseval

EXAMPLES = pathlib.Path(os.environ.get("SSEVAL_EXAMPLES_DIR", pathlib.Path(__file__).parents[2] / "examples"))
SSEVAL = os.environ.get("SSEVAL_BINARY", "sseval")
SSEVAL_SIMULATE = os.environ.get("SSEVAL_SIMULATE_BINARY", "sseval-simulate")


@pytest.fixture
def examples(tmp_path):
    """Both bundled examples copied into a scratch folder."""
    for name in ("3mht", "3hsy"):
        shutil.copytree(EXAMPLES / name, tmp_path / name)
    return tmp_path


def arguments(folder, name):
    base = folder / name
    return str(base / name), str(base / "helix1"), str(base / "sticks")


def command_line_json(folder, args, options=()):
    path = folder / "command-line.json"
    subprocess.run([SSEVAL, *options, "--json", str(path), *args, "Empty"], check=True, capture_output=True)
    return json.loads(path.read_text())


def without_names(result):
    """The result without what names the maps (a file or an array)."""
    result = json.loads(json.dumps(result.to_dict() if isinstance(result, sseval.Result) else result))
    result["inputs"]["detectedHelices"].pop("argument")
    result["inputs"]["detectedHelices"].get("map", {}).pop("file", None)
    result["inputs"].pop("sheetMap", None)
    for key in ("mapMetrics", "map_metrics"):
        for kind in ("helix", "strand"):
            figures = (result.get(key) or {}).get(kind)
            if figures:
                figures.pop("map")
    return result


CASES = [
    ("3mht", (), {}),
    ("3mht", ("--one-to-one", "--max-angle", "40", "--gate", "10"), {"one_to_one": True, "max_angle": 40, "gate": 10}),
    ("3hsy", (), {}),
    (
        "3hsy",
        ("--level", "0.5", "--split", "--one-to-one", "--map-metrics"),
        {"level": 0.5, "split": True, "one_to_one": True, "map_metrics": True},
    ),
    ("3hsy", ("--map-kind", "mask", "--split"), {"map_kind": "mask", "split": True}),
]


def unwritten(document):
    """The JSON document of a run whose files are not written: no output
    folder, no trace's file."""
    document["outputFolder"] = None
    for trace in document["traces"]:
        trace["file"] = None
    return document


@pytest.mark.parametrize("name,options,keywords", CASES)
def test_the_dict_equals_the_command_lines_json(examples, name, options, keywords):
    args = arguments(examples, name)
    expected = command_line_json(examples, args, options)
    shutil.rmtree(examples / name / "output")
    assert sseval.evaluate(*args, **keywords) == unwritten(expected)
    # Nothing was written: no output folder beside the structure.
    assert not (examples / name / "output").exists()


def test_a_numpy_map_gives_the_result_of_its_file(examples):
    structure, helices, sticks = arguments(examples, "3hsy")
    from_file = sseval.evaluate(structure, helices, sticks, map_metrics=True)

    read = sseval.read_map(helices + ".mrc")
    assert read.values.dtype == numpy.float32
    assert read.values.ndim == 3
    assert read.values.flags.writeable  # the map's own memory, not the file's
    assert sseval.evaluate(structure, read, sticks, map_metrics=True)["inputs"]["detectedHelices"]["argument"] == "array1"

    # A map made from a plain array, in double precision, with its grid.
    array = sseval.Map(numpy.array(read.values, dtype=numpy.float64), read.voxel_size, read.origin)
    assert array.values.dtype == numpy.float32
    for given in (read, array):
        assert without_names(sseval.evaluate(structure, given, sticks, map_metrics=True)) == without_names(from_file)

    # Written and read back, the array is the file it came from.
    array.write(examples / "copy.mrc")
    copy = sseval.read_map(examples / "copy.mrc")
    assert numpy.array_equal(copy.values, read.values)
    assert copy.voxel_size == read.voxel_size and copy.origin == read.origin


def test_a_map_file_cut_short_after_reading_leaves_the_values_read(examples, tmp_path):
    structure, helices, sticks = arguments(examples, "3hsy")
    cut = tmp_path / "cut.mrc"
    cut.write_bytes(pathlib.Path(helices + ".mrc").read_bytes())
    read = sseval.read_map(cut)
    total = float(read.values.sum())
    os.truncate(cut, 1024)  # a file mapped in place would fault on its next page
    assert float(read.values.sum()) == total
    assert sseval.evaluate(structure, read, sticks)["inputs"]["detectedHelices"]["argument"] == "array1"


def test_a_sheet_map_from_numpy_gives_the_result_of_its_file(examples):
    structure, helices, sticks = arguments(examples, "3hsy")
    sheets = sseval.simulate(structure, elements="strands", resolution=6, voxel=1.2)
    sheets.write(examples / "sheet1.mrc")
    from_file = sseval.evaluate(structure, helices, sticks, sheet_map=examples / "sheet1", level_fraction=0.2)
    from_array = sseval.evaluate(structure, helices, sticks, sheet_map=sheets, level_fraction=0.2)
    assert from_file["map_metrics"]["strand"]["voxels"]["truePositives"] > 0
    assert without_names(from_array) == without_names(from_file)


def test_simulate_makes_the_map_the_simulator_writes(examples):
    structure = str(examples / "3hsy" / "3hsy")
    path = examples / "simulated.mrc"
    subprocess.run(
        [SSEVAL_SIMULATE, "--resolution", "7", "--voxel", "1.5", "--residues", "A:95-102", structure + ".pdb", str(path)],
        check=True,
        capture_output=True,
    )
    written = sseval.read_map(path)
    made = sseval.simulate(structure, resolution=7, voxel=1.5, residues=["A:95-102"])
    assert numpy.array_equal(made.values, written.values)
    assert made.voxel_size == written.voxel_size
    assert made.origin == written.origin
    assert made.values.flags.writeable  # its own memory


def test_outdir_writes_the_command_lines_files(examples):
    args = arguments(examples, "3mht")
    subprocess.run([SSEVAL, "--outdir", str(examples / "cli"), *args, str(examples / "cli.csv")], check=True, capture_output=True)
    result = sseval.evaluate(*args, outdir=examples / "run", json=True, table=True)
    run = examples / "run"
    assert (run / "report.csv").read_text() == (examples / "cli.csv").read_text()
    assert json.loads((run / "result.json").read_text()) == result
    assert (run / "elements.csv").exists()
    assert sorted(p.name for p in (examples / "cli").glob("*.pdb")) == sorted(p.name for p in run.glob("*.pdb"))
    assert "trueHelix #1" in (run / "console.txt").read_text()


@pytest.mark.parametrize(
    "call,message,status",
    [
        (lambda d: sseval.evaluate(d / "missing"), "Unable to open ", 1),
        (lambda d: sseval.evaluate(arguments(d, "3mht")[0], level=-1), "sseval: the option --level takes a number above 0, not -1.0", 1),
        (lambda d: sseval.evaluate(arguments(d, "3mht")[0], ss="guess"), "sseval: ", 1),
        (lambda d: sseval.read_map(d / "none.mrc"), "Can't open given Map file", 1),
        (lambda d: sseval.simulate(arguments(d, "3mht")[0], voxel=0), "voxel", 2),
        (lambda d: sseval.evaluate(arguments(d, "3mht")[0], sseval.Map(numpy.zeros((2, 2, 2)), voxel_size=0)), "voxel sizes", 1),
    ],
)
def test_errors_raise_sseval_error_with_the_tools_message(examples, call, message, status):
    with pytest.raises(sseval.Error) as caught:
        call(examples)
    assert message in str(caught.value)
    assert caught.value.status == status


@pytest.mark.parametrize(
    "call,missing",
    [
        (lambda d: sseval.evaluate(d / "missing"), "missing.pdb"),
        (lambda d: sseval.evaluate(arguments(d, "3mht")[0], None, d / "nosticks"), "nosticks.pdb"),
        (lambda d: sseval.read_map(d / "none.mrc"), "none.mrc"),
    ],
)
def test_an_input_that_does_not_exist_is_a_file_not_found_error(examples, call, missing):
    with pytest.raises(FileNotFoundError) as caught:
        call(examples)
    assert isinstance(caught.value, sseval.Error) and isinstance(caught.value, sseval.InputNotFoundError)
    assert caught.value.errno == errno.ENOENT
    assert caught.value.filename == str(examples / missing)
    assert caught.value.status == 1


def test_without_outdir_nothing_names_a_file(examples):
    structure, helices, sticks = arguments(examples, "3hsy")
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        result = sseval.evaluate(structure, helices, sticks, split=True)
    assert result.output_folder is None
    assert result.traces and all(trace.file is None for trace in result.traces)
    assert not any("/output/" in str(warning.message) for warning in said)


def test_ctrl_c_stops_an_evaluation_between_its_stages(examples):
    structure = arguments(examples, "3mht")[0]
    noise = sseval.Map(numpy.random.default_rng(1).random((160, 160, 160), dtype=numpy.float32), 1.0)
    started = time.monotonic()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        sseval.evaluate(structure, noise, None, split=True)
    whole = time.monotonic() - started
    timer = threading.Timer(0.1, lambda: os.kill(os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        sseval.evaluate(structure, noise, None, split=True)
        time.sleep(whole)  # an evaluation that ran to its end is interrupted here
    timer.join()
    assert time.monotonic() - started < whole


def test_arguments_python_cannot_use_raise_python_errors(examples):
    structure = arguments(examples, "3mht")[0]
    with pytest.raises(ValueError, match="give outdir"):
        sseval.evaluate(structure, json=True)
    with pytest.raises(ValueError, match="three dimensions"):
        sseval.Map(numpy.zeros((2, 2)))
    with pytest.raises(TypeError):
        sseval.evaluate(structure, level="high")


def test_two_threads_give_the_results_of_one_after_the_other(examples):
    mht = arguments(examples, "3mht")
    hsy = arguments(examples, "3hsy")
    volume = sseval.read_map(hsy[1] + ".mrc")
    calls = [
        lambda: sseval.evaluate(*mht, one_to_one=True),
        lambda: sseval.evaluate(hsy[0], volume, hsy[2], split=True, level=0.5, map_metrics=True),
    ]
    alone = [call() for call in calls]
    together = [None, None]

    def run(i):
        for _ in range(3):
            together[i] = calls[i]()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == alone


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_a_hundred_evaluations_do_not_grow_memory(examples):
    structure, helices, sticks = arguments(examples, "3hsy")
    volume = sseval.Map(numpy.array(sseval.read_map(helices + ".mrc").values), 1.0)
    for _ in range(10):
        sseval.evaluate(structure, volume, sticks, map_metrics=True)
    before = resident_bytes()
    for _ in range(100):
        sseval.evaluate(structure, volume, sticks, map_metrics=True)
    assert resident_bytes() - before < 8 * 1024 * 1024


# The option table against the module, its stub and its page.
OPTION_WORDS = {"chain": "A", "ss": "dssp", "map_kind": "mask", "classes": "helix=1,strand=2", "model_ss": "dssp",
                "voxel_columns": "x=1,y=2,z=3,label=4,helix=5", "convention": "eminfo",
                "truth_atoms": "backbone", "truth_rule": "nearest", "helix_states": "HGI", "strand_states": "EB",
                "vote": "atom", "background": "exclude", "average": "macro"}


def option_sample(option, folder):
    if option["kind"] == "flag" or option["room"] == "output" and option["keyword"] != "outdir":
        return True
    if option["kind"] == "number":
        return 0.5
    if option["kind"] == "path":
        if option["keyword"] in ("voxels", "sheet_voxels"):
            return folder / ("missing_" + option["keyword"] + ".txt")
        if option["keyword"] == "nucleic_map":
            return folder / "missing_nucleic_map"
        return folder / option["keyword"]
    if option["keyword"] == "masks":
        return f"{folder / 'missing_helix.mrc'},{folder / 'missing_sheet.mrc'}"
    return OPTION_WORDS[option["keyword"]]


def test_every_option_is_a_keyword_of_evaluate(tmp_path):
    for option in sseval.options():
        keywords = {option["keyword"]: option_sample(option, tmp_path), "outdir": tmp_path / "out"}
        if option["keyword"] == "sheet_axes":
            keywords["sheet_map"] = tmp_path / "sheet_map"  # the map it needs
        # The keyword is taken: the run goes on to a file that is not there.
        with pytest.raises(sseval.Error, match="missing|sheet_map"):
            sseval.evaluate(tmp_path / "missing", **keywords)
    with pytest.raises(TypeError, match="unexpected keyword argument 'levle'"):
        sseval.evaluate(tmp_path / "missing", levle=0.5)


def stub_tree():
    import ast

    return ast.parse((pathlib.Path(sseval.__file__).parent / "sseval.pyi").read_text())


def test_stub_has_every_keyword_and_every_name_of_the_module():
    import ast

    tree = stub_tree()
    defined = {node.name: node for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    evaluate = defined["evaluate"]
    assert [a.arg for a in evaluate.args.kwonlyargs] == [o["keyword"] for o in sseval.options()]
    for name in dir(sseval):
        if name.startswith("_"):
            continue
        assert name in defined, name
        if isinstance(defined[name], ast.ClassDef):
            members = {node.name for node in defined[name].body if isinstance(node, ast.FunctionDef)}
            members |= {node.target.id for node in defined[name].body if isinstance(node, ast.AnnAssign)}
            cls = getattr(sseval, name)
            inherited = set(dir(Exception)).union(*(dir(base) for base in cls.__bases__))
            for member in dir(cls):
                if not member.startswith("_") and member not in inherited:
                    assert member in members, f"{name}.{member}"


def test_python_page_shows_the_signature_of_the_option_table():
    import sys

    sys.path.insert(0, str(pathlib.Path(__file__).parents[1]))
    import make_stub

    page = (pathlib.Path(__file__).parents[2] / "docs" / "python.md").read_text()
    block = "".join("    " + line + "\n" for line in make_stub.signature(sseval.options()).split("\n"))
    assert block in page


def camel(name):
    head, *rest = name.split("_")
    return head + "".join(word.title() if word != "f1" else "F1" for word in rest)


def check_view(view, value, where):
    """Every attribute of a view equals its key of the dict, and every key is an attribute."""
    fields = dict(next(fields for name, _, fields in sseval._views() if name == type(view).__name__))
    if type(view).__name__ == "Curve":
        for column in fields:
            expected = [numpy.nan if p[column] is None else p[column] for p in value]
            assert numpy.array_equal(getattr(view, column), numpy.array(expected, dtype=float), equal_nan=True), where
        return
    assert {camel(a) for a in fields} >= set(value), f"{where}: keys without an attribute"
    for attribute in fields:
        got, expected = getattr(view, attribute), value.get(camel(attribute))
        if hasattr(got, "to_dict"):
            check_view(got, expected, f"{where}.{attribute}")
        else:
            assert got == expected, f"{where}.{attribute}"
    assert view.to_dict() == value


def test_typed_views_read_the_dict_and_the_axes(examples):
    structure, helices, sticks = arguments(examples, "3hsy")
    result = sseval.evaluate(structure, helices, sticks, level=0.5, split=True, map_metrics=True)
    document = result.to_dict()
    assert document == unwritten(command_line_json(examples, (structure, helices, sticks),
                                                   ("--level", "0.5", "--split", "--map-metrics")))
    assert document["mapMetrics"] == document["map_metrics"]
    check_view(result.summary, document["summary"], "summary")
    check_view(result.map_metrics, document["mapMetrics"], "map_metrics")
    for i, (element, value) in enumerate(zip(result.elements, document["elements"], strict=True)):
        check_view(element, value, f"elements[{i}]")
    for i, (trace, value) in enumerate(zip(result.traces, document["traces"], strict=True)):
        check_view(trace, value, f"traces[{i}]")
    assert sseval.evaluate(*arguments(examples, "3mht")).map_metrics is None

    # The axes: views of the result's points, read-only, alive after the result.
    element = result.elements[0]
    axis = element.axis
    assert axis.shape[1] == 3 and axis.dtype == numpy.float64 and not axis.flags.writeable
    assert numpy.shares_memory(axis, element.axis)
    assert numpy.linalg.norm(numpy.diff(axis, axis=0), axis=1).sum() == pytest.approx(element.axis_length, rel=1e-12)
    trace_axis = result.traces[document["elements"][0]["trace"] - 1].axis
    del result, element
    import gc

    gc.collect()
    assert numpy.isfinite(axis).all() and numpy.isfinite(trace_axis).all()


def test_arguments_python_cannot_take_raise_its_own_errors(examples):
    structure = arguments(examples, "3mht")[0]
    cases = [
        (lambda: sseval.evaluate(structure, chain=["A", "B"]), TypeError, 'chain takes a string, such as chain="A,B"'),
        (lambda: sseval.Map(numpy.zeros((2, 2, 2)), voxel_size="x"), TypeError, "voxel_size takes one number or three"),
        (lambda: sseval.evaluate(structure + "\0x"), ValueError, "a path holds a NUL character"),
        (lambda: sseval.evaluate(structure, labels="yes"), TypeError, "labels takes True or False"),
    ]
    for call, kind, message in cases:
        with pytest.raises(kind, match=message.replace("(", r"\(").replace(")", r"\)")):
            call()
    # A bytes path is a path, as the file system decodes it.
    assert sseval.evaluate(os.fsencode(structure)).to_dict() == sseval.evaluate(structure).to_dict()
