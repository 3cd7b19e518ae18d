#include "protein/NucleicAcids.h"

#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/resinfo.hpp>

#include "protein/TextInput.h"
#include "sseval/Failure.h"

namespace sseval {

namespace {

// A nucleotide by gemmi's table, or, for a name it does not hold (T of old
// files, modified bases such as 5MC), by the sugar's atoms C1' and C4' (C1*
// and C4* in old files) in a residue that is no amino acid.
bool isNucleotide(const gemmi::Residue& residue)
{
    const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(residue.name);
    if (info.found())
        return info.is_nucleic_acid();
    const auto has = [&residue](const char* a, const char* b) {
        return residue.find_atom(a, '*') != nullptr || residue.find_atom(b, '*') != nullptr;
    };
    return has("C1'", "C1*") && has("C4'", "C4*");
}

} // namespace

std::vector<Coordinate> nucleicAcidAtoms(const StructureFile& file)
{
    std::string text = readStructureText(file.path);
    std::vector<Coordinate> atoms;
    try {
        const gemmi::Structure st =
            file.mmcif ? gemmi::make_structure(gemmi::cif::read_memory(text.data(), text.size(), file.path.c_str()))
                       : gemmi::read_pdb_from_memory(text.data(), text.size(), file.path);
        if (st.models.empty())
            return atoms;
        for (const gemmi::Chain& chain : st.models.front().chains)
            for (const gemmi::Residue& residue : chain.residues) {
                if (!isNucleotide(residue))
                    continue;
                for (const gemmi::Atom& atom : residue.atoms)
                    if (!atom.is_hydrogen())
                        atoms.emplace_back(atom.pos.x, atom.pos.y, atom.pos.z);
            }
    } catch (const std::exception& e) {
        throw Failure::line("Error: cannot read the nucleic acids of " + file.path + ": " + e.what());
    }
    return atoms;
}

} // namespace sseval
