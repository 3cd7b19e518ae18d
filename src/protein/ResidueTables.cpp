// The fixed tables of the structure model: residue codes, backbone atom
// names, atomic radii, the atom-type rule, and the error banner.
#include "sseval/Protein.h"

#include <string>
#include <string_view>

#include "sseval/Failure.h"

namespace sseval {

// Looks the name up by exact, case-sensitive comparison with the twenty upper-case codes: "GLY"
// gives 'G'.
char aaCode(const std::string& name)
{
    static const struct {
        const char* name;
        char code;
    } table[] = {
        {"ALA", 'A'}, {"CYS", 'C'}, {"ASP", 'D'}, {"GLU", 'E'}, {"PHE", 'F'},
        {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LYS", 'K'}, {"LEU", 'L'},
        {"MET", 'M'}, {"ASN", 'N'}, {"PRO", 'P'}, {"GLN", 'Q'}, {"ARG", 'R'},
        {"SER", 'S'}, {"THR", 'T'}, {"VAL", 'V'}, {"TRP", 'W'}, {"TYR", 'Y'},
    };
    for (const auto& row : table)
        if (name == row.name)
            return row.code;
    // An unlisted name, a lower-case "gly" included, is not an error but becomes 'X'.
    return 'X';
}

// Names are compared in their four-character padded form, so " CA " is backbone while "CA" without
// its spaces would count as side chain. Whatever the list lacks is side chain, hydrogens such as "
// HB " included.
bool isSideChainAtom(const std::string& atomName)
{
    static constexpr std::string_view backbone[] = {
        " N  ", " O  ", " C  ", " CA ", " H  ", " H1 ", " H2 ",
        " H3 ", " HA ", " HA1", " HA2", " HA3", " OXT",
    };
    const std::string_view name(atomName);
    for (std::string_view b : backbone)
        if (name == b)
            return false;
    return true;
}

// The class picks a column and the atom type a row: getRadius('C', 'C') is 0.77, the value whose
// square root setRgyration stores when no side-chain atom is counted.
double getRadius(char atomType, char radiusClass)
{
    // Columns: van der Waals, covalent, and the third ('O') radius set.
    static const struct {
        char type;
        double radius[3];
    } table[] = {
        {'C', {1.6, 0.77, 0.76}}, {'H', {1.0, 0.32, 0.31}}, {'N', {1.3, 0.70, 0.71}},
        {'O', {1.3, 0.66, 0.66}}, {'P', {1.8, 1.10, 1.07}}, {'S', {1.7, 1.04, 1.03}},
    };
    // Stays -1 for an unknown class, which skips the row search and reaches the same throw as an
    // unknown atom type.
    int column = -1;
    if (radiusClass == 'V')
        column = 0;
    else if (radiusClass == 'C')
        column = 1;
    else if (radiusClass == 'O')
        column = 2;
    if (column >= 0)
        for (const auto& row : table)
            if (row.type == atomType)
                return row.radius[column];

    throw Failure::banner("============================= in getRadius(char, char) ===============",
                          "The atomtype or method class sent are incorrect", std::string(70, '='));
}

// Passes the banner to the sink and returns normally, so a caller has to leave by itself after
// reporting.
void reportError(const std::string& className, const std::string& methodName, const std::string& message,
                 Sink& sink)
{
    sink.progress(modelBannerText(className, methodName, message));
}

} // namespace sseval
