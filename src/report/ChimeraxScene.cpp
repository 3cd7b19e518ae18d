#include "report/ChimeraxScene.h"

#include "sseval/Outputs.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <vector>

#include "common/AtomicFile.h"
#include "report/Drawing.h"

namespace sseval {

namespace {

constexpr double kRadius = 0.4; // of the cylinders, in angstrom

const char* colourOf(AxisRole role)
{
    switch (role) {
    case AxisRole::MatchedTrue: return "cornflower blue";
    case AxisRole::MissedTrue: return "gray";
    case AxisRole::KeptTrace: return "lime green";
    case AxisRole::FalseTrace: return "red";
    }
    return "white";
}

// A comment's text on one line: control characters shown as '?'.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f)
            c = '?';
    return text;
}

void chain(std::ostringstream& bild, const Axis& axis, AxisRole role, const std::string& name)
{
    if (axis.empty())
        return;
    const std::vector<Coordinate> points = thinned(axis);
    bild << ".comment " << oneLine(name) << '\n' << ".color " << colourOf(role) << '\n';
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Coordinate& p = points[k];
        if (k > 0) {
            const Coordinate& a = points[k - 1];
            bild << ".cylinder " << a.x << ' ' << a.y << ' ' << a.z << ' ' << p.x << ' ' << p.y << ' ' << p.z << ' '
                 << kRadius << '\n';
        }
        bild << ".sphere " << p.x << ' ' << p.y << ' ' << p.z << ' ' << kRadius << '\n';
    }
}

std::string absolute(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// A path for a command line: in double quotes, which ChimeraX takes for a
// path with blanks.
std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Whether a path can stand in a command line as it is: a double quote would
// end it early, and a line break would start a command of its own (one that
// could run a script), so neither is allowed, nor any other control character.
// A ';' separates commands and a '#' starts a comment in a command script;
// whether quotes keep them in a path is not something to rely on, so they
// are refused too.
bool fitsCommandLine(const std::string& path)
{
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '"' || c == ';' || c == '#' || u < 0x20 || u == 0x7f;
    });
}


} // namespace

std::string bildPathFor(const std::string& scriptPath)
{
    const std::string suffix = ".cxc";
    if (scriptPath.size() > suffix.size()
        && scriptPath.compare(scriptPath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return scriptPath.substr(0, scriptPath.size() - suffix.size()) + ".bild";
    return scriptPath + ".bild";
}

std::string bildScene(const RunResult& run)
{
    std::ostringstream bild;
    // Coordinates as the axis files give them: three decimals.
    bild << std::fixed << std::setprecision(3);
    for (std::size_t i = 0; i < run.elements.size(); ++i) {
        const bool helix = run.elements[i].kind == ElementKind::Helix;
        const bool measured = run.matching.elements[i].measured;
        chain(bild, run.elements[i].wholeAxis(), measured ? AxisRole::MatchedTrue : AxisRole::MissedTrue,
              std::string("true ") + (helix ? "helix " : "strand ") + std::to_string(i + 1) + " "
                  + run.elements[i].residues() + (measured ? "" : " (no trace)"));
    }
    for (std::size_t t = 0; t < run.detections.size(); ++t) {
        const bool kept = !run.summary.traces[t].keptFor.empty();
        chain(bild, drawnAxis(run, t), kept ? AxisRole::KeptTrace : AxisRole::FalseTrace,
              std::string(kept ? "kept " : "false ")
                  + (run.detections[t].source == DetectionSource::Sticks ? "strand" : "helix") + " trace "
                  + std::to_string(t + 1) + " " + run.detections[t].file.value_or(""));
    }
    return bild.str();
}

bool writeChimeraxScene(const RunResult& run, const std::string& scriptPath, std::ostream& err)
{
    const RunInputs& inputs = run.inputs;
    const std::string bildPath = bildPathFor(scriptPath);
    std::vector<std::string> paths = {scriptPath, inputs.trueStructurePath, bildPath};
    if (inputs.mapPath)
        paths.push_back(*inputs.mapPath);
    for (const std::string& path : paths) {
        if (!fitsCommandLine(absolute(path))) {
            err << "Error: cannot write ChimeraX scene " << oneLine(scriptPath) << ": the path "
                << oneLine(absolute(path))
                << " holds a double quote, a ';', a '#' or a control character, which a ChimeraX command cannot take"
                << std::endl;
            return false;
        }
    }
    std::ostringstream script;
    script << "# sseval scene: open with  chimerax " << absolute(scriptPath) << "  (or File > Open)\n"
           << "open " << quoted(absolute(inputs.trueStructurePath)) << '\n'
           << "hide #1 atoms\ncartoon #1\ncolor #1 lightgray\n";
    int next = 2;
    if (inputs.mapPath) {
        script << "open " << quoted(absolute(*inputs.mapPath)) << '\n'
               << "volume #" << next << " level " << std::setprecision(6) << inputs.mapGroupingLevel
               << " style surface transparency 0.7 color gray\n";
        ++next;
    }
    script << "open " << quoted(absolute(bildPath)) << '\n'
           << "2dlabels text \"sseval: true axes blue, kept traces green, false traces red, missed grey\" "
              "xpos 0.02 ypos 0.95 size 16\n"
           << "view\nlighting soft\n";
    const std::string bild = bildScene(run);
    const std::string text = script.str();
    if (!writeFileAtomically(bildPath, {{bild.data(), bild.size()}})) {
        err << "Error: cannot write ChimeraX scene " << bildPath << std::endl;
        return false;
    }
    if (!writeFileAtomically(scriptPath, {{text.data(), text.size()}})) {
        err << "Error: cannot write ChimeraX scene " << scriptPath << std::endl;
        return false;
    }
    return true;
}

} // namespace sseval
