"""Writes the module's type stub from its template and the option table the
built module carries: evaluate's keywords, their types and their help.

    python3 make_stub.py TEMPLATE OUTPUT   (the built module importable)
"""

import sys
import textwrap


def keyword_type(option):
    """A keyword's annotation and default, from its option's kind and room."""
    if option["kind"] == "flag":
        return "bool = False"
    if option["room"] == "output":
        return "Optional[PathLike] = None" if option["keyword"] == "outdir" else "bool = False"
    if option["kind"] == "number":
        return "Optional[float] = None"
    if option["kind"] == "path":
        return "Union[None, PathLike, Map] = None"
    return "Optional[str] = None"


def keyword_lines(options):
    return "".join(f"    {o['keyword']}: {keyword_type(o)},\n" for o in options)


def keyword_help(options):
    lines = []
    for o in options:
        text = o["help"]
        if o["room"] == "output" and o["file"]:
            text = f"True: {o['file']} in outdir, {text}"
        lines += textwrap.wrap(f"{o['keyword']}: {text}", width=76, initial_indent="    ",
                               subsequent_indent="        ")
    return "\n".join(lines) + "\n    "


def signature(options):
    """evaluate's call with every keyword and its default, as docs/python.md shows it."""
    words = ["structure", "helices=None", "sticks=None", "*"]
    for o in options:
        default = "False" if keyword_type(o).startswith("bool") else "None"
        words.append(f"{o['keyword']}={default}")
    return "\n".join(textwrap.wrap("result = sseval.evaluate(" + ", ".join(words) + ")", width=96,
                                   subsequent_indent=" " * 25, break_on_hyphens=False))


# The views whose elements or traces carry an axis.
AXES = {"Element": "numpy.typing.NDArray[numpy.float64]", "Trace": "Optional[numpy.typing.NDArray[numpy.float64]]"}


def view_classes(views):
    """A class for each of the result's views, its attributes typed."""
    text = []
    for name, doc, fields in views:
        lines = [f"class {name}:", f'    """{doc}"""', ""]
        for attribute, kind in fields:
            lines += ["    @property", f"    def {attribute}(self) -> {kind}: ..."]
        if name in AXES:
            lines += ["    @property", f"    def axis(self) -> {AXES[name]}: ..."]
        lines += ["    def to_dict(self) -> Any: ..."]
        text.append("\n".join(lines) + "\n")
    return "\n".join(text)


def stub(template, options, views):
    return (template.replace("@KEYWORDS@\n", keyword_lines(options))
            .replace("@KEYWORD_HELP@", keyword_help(options))
            .replace("@VIEWS@\n", view_classes(views)))


def main():
    import sseval

    template_path, output_path = sys.argv[1:3]
    with open(template_path) as template:
        text = stub(template.read(), sseval.options(), sseval._views())
    with open(output_path, "w") as output:
        output.write(text)


if __name__ == "__main__":
    main()
