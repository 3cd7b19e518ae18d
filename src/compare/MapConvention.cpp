/*
 * Turns a convention's name into its settings, and settings back into words. mapConventionNamed
 * starts from a default-constructed MapConvention and overrides only some fields, so a change to
 * those defaults reaches the named conventions too. The enum functions return fixed strings, and
 * description() joins the settings into one line of text.
 */
#include "sseval/MapConvention.h"

#include <sstream>

namespace sseval {

bool MapConvention::needsEightStates() const
{
    // One letter other than H or E in either set is enough: "HGI" answers true at its G.
    for (const std::string& states : {helixStates, strandStates})
        for (const char c : states)
            if (c != 'H' && c != 'E')
                return true;
    return false;
}

const char* atomsName(MapConvention::Atoms atoms)
{
    switch (atoms) {
    case MapConvention::Atoms::Backbone: return "backbone";
    case MapConvention::Atoms::Alpha: return "ca";
    case MapConvention::Atoms::Heavy: break;
    }
    // Heavy leaves the switch to end here, as would a value outside the enum, so no path lacks a
    // return.
    return "heavy";
}

const char* ruleName(MapConvention::Rule rule)
{
    switch (rule) {
    case MapConvention::Rule::Nearest: return "nearest";
    case MapConvention::Rule::Holding: return "holding";
    case MapConvention::Rule::Any: break;
    }
    return "any";
}

const char* voteName(MapConvention::Vote vote)
{
    return vote == MapConvention::Vote::Atom ? "atom" : "residue";
}

const char* averageName(MapConvention::Average average)
{
    switch (average) {
    case MapConvention::Average::ClassWeighted: return "class-weighted";
    case MapConvention::Average::Macro: return "macro";
    case MapConvention::Average::Micro: break;
    }
    return "micro";
}

std::string MapConvention::description() const
{
    std::ostringstream text;
    const char* atomWords = atoms == Atoms::Heavy ? "heavy atom" : atoms == Atoms::Backbone ? "backbone atom (N, CA, C, O)"
                                                                                          : "C-alpha";
    text << name << ": ";
    // The holding rule finds its voxel by grid index, so no distance is printed with it; the other
    // two rules give theirs in angstroms.
    if (rule == Rule::Holding)
        text << "the voxel holding each " << atomWords;
    else
        text << (rule == Rule::Nearest ? "the nearest " : "any ") << atomWords << " within " << distance << " A";
    text << ", helix " << helixStates << ", strand " << strandStates << ", vote per "
         << (vote == Vote::Atom ? "atom" : "residue") << ", background " << (background ? "counted" : "left out")
         << ", " << averageName(average) << " average";
    if (atomsOutsideLeftOut)
        text << ", atoms outside the map left out";
    return text.str();
}

std::optional<MapConvention> mapConventionNamed(const std::string& name)
{
    MapConvention c;
    // Set before the name is matched, so each convention returned carries it and description() can
    // open with it. Matching is exact, case included.
    c.name = name;
    if (name == "sseval")
        return c;
    // The rule, distance and vote keep their defaults here.
    if (name == "emap2secplus") {
        c.atoms = MapConvention::Atoms::Backbone;
        c.helixStates = "HGI";
        c.strandStates = "EB";
        c.background = false;
        c.average = MapConvention::Average::ClassWeighted;
        return c;
    }
    if (name == "eminfo") {
        c.rule = MapConvention::Rule::Nearest;
        c.helixStates = "HGI";
        c.strandStates = "EB";
        c.vote = MapConvention::Vote::Atom;
        c.average = MapConvention::Average::Macro;
        c.atomsOutsideLeftOut = true;
        return c;
    }
    if (name == "cryo2struct") {
        c.atoms = MapConvention::Atoms::Alpha;
        c.rule = MapConvention::Rule::Holding;
        c.vote = MapConvention::Vote::Atom;
        c.background = false;
        return c;
    }
    // An unknown name gives no convention rather than the defaults, so a caller can tell a
    // misspelling from "sseval".
    return std::nullopt;
}

} // namespace sseval
