#include "protein/Dssp.h"

#include "sseval/Failure.h"

// gemmi's writers format numbers with std::snprintf here, rather than with
// the stb_sprintf it would otherwise need.
#define USE_STD_SNPRINTF
#define GEMMI_WRITE_IMPLEMENTATION
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace sseval {

namespace {

// A temporary file, removed when it goes.
class TempFile {
public:
    explicit TempFile(const char* suffix)
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sseval-dssp-XXXXXX" + suffix;
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    ~TempFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first lines of a program's message, on one line.
std::string firstLines(const std::string& text)
{
    std::string line;
    int lines = 0;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l) && lines < 3) {
        if (l.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        line += (line.empty() ? "" : " / ") + l;
        ++lines;
    }
    return line.empty() ? std::string("no message") : line;
}

// Runs program with args (no shell), its standard output thrown away and
// its error stream into errPath; the exit status, or -1 with error set when
// it could not be started (posix_spawnp reports a program missing from the
// PATH itself, as ENOENT).
int runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& errPath,
               std::string& error)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        error = std::strerror(started);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

gemmi::Structure structureOf(const std::string& text, bool mmcif, const std::string& name)
{
    if (mmcif)
        return gemmi::make_structure(gemmi::cif::read_memory(text.data(), text.size(), name.c_str()));
    return gemmi::read_pdb_from_memory(text.data(), text.size(), name);
}

// The residues of each polymer by label and author numbers
// (_pdbx_poly_seq_scheme), from which mkdssp builds its chains.
void addPolymerScheme(const gemmi::Structure& st, gemmi::cif::Block& block)
{
    gemmi::cif::Loop& scheme = block.init_mmcif_loop(
        "_pdbx_poly_seq_scheme.", {"asym_id", "entity_id", "seq_id", "mon_id", "pdb_seq_num", "auth_seq_num",
                                   "pdb_mon_id", "auth_mon_id", "pdb_strand_id", "pdb_ins_code", "hetero"});
    for (const gemmi::Chain& chain : st.models[0].chains) {
        int last = -1;
        const gemmi::ConstResidueSpan polymer = chain.get_polymer();
        const gemmi::Entity* entity = st.get_entity_of(polymer);
        const std::string entityId = entity ? entity->name : std::string("?");
        for (const gemmi::Residue& residue : polymer) {
            if (!residue.label_seq || residue.label_seq.value == last)
                continue; // one row per position, the first conformer's
            last = residue.label_seq.value;
            const std::string number = residue.seqid.num ? std::to_string(residue.seqid.num.value) : "?";
            const std::string iCode = residue.seqid.icode == ' ' ? "." : std::string(1, residue.seqid.icode);
            scheme.add_row({gemmi::cif::quote(residue.subchain), gemmi::cif::quote(entityId),
                            std::to_string(last), gemmi::cif::quote(residue.name), number, number,
                            gemmi::cif::quote(residue.name), gemmi::cif::quote(residue.name),
                            gemmi::cif::quote(chain.name), iCode, "n"});
        }
    }
}

} // namespace

StructureRows dsspRowsOfResidues(const std::vector<DsspResidue>& residues)
{
    StructureRows rows;
    for (std::size_t i = 0; i < residues.size();) {
        const char letter = residues[i].letter;
        std::size_t j = i + 1;
        while (j < residues.size() && residues[j].letter == letter && residues[j].followsPrevious)
            ++j;
        const int length = static_cast<int>(j - i);
        if (letter == 'H' && length >= kDsspShortestHelix) {
            HelixRow helix;
            helix.serNum = helix.helixID = static_cast<int>(rows.helices.size()) + 1;
            helix.startChain = helix.endChain = residues[i].chain;
            helix.startSeq = residues[i].seqNum;
            helix.startICode = residues[i].iCode;
            helix.endSeq = residues[j - 1].seqNum;
            helix.endICode = residues[j - 1].iCode;
            helix.helixClass = 1;
            rows.helices.push_back(helix);
        } else if (letter == 'E' && length >= kDsspShortestStrand) {
            StrandRow strand;
            strand.strand = static_cast<int>(rows.strands.size()) + 1;
            strand.sheetID = "DSP";
            strand.chain = residues[i].chain;
            strand.startSeq = residues[i].seqNum;
            strand.startICode = residues[i].iCode;
            strand.endSeq = residues[j - 1].seqNum;
            strand.endICode = residues[j - 1].iCode;
            rows.strands.push_back(strand);
        }
        i = j;
    }
    return rows;
}

namespace {

Failure dsspFailure(const std::string& why)
{
    return Failure::line("Error: mkdssp " + why);
}

// Writes the first model of the structure in text as the mmCIF file mkdssp
// reads, to path.
void writeModel(const std::string& text, bool mmcif, const std::string& name, const std::string& path)
{
    try {
        gemmi::Structure st = structureOf(text, mmcif, name);
        if (st.models.empty())
            throw dsspFailure(name + " holds no model");
        st.models.erase(st.models.begin() + 1, st.models.end());
        // mkdssp wants a unit cell; a cryo-EM or predicted model often has none.
        if (!st.cell.is_crystal()) {
            st.cell.set(1.0, 1.0, 1.0, 90.0, 90.0, 90.0);
            st.spacegroup_hm = "P 1";
        }
        gemmi::setup_entities(st);
        // mkdssp goes by the label numbers, which a PDB file does not have:
        // the polymer residues of each chain numbered from 1 in order.
        for (gemmi::Chain& chain : st.models[0].chains) {
            int number = 1;
            for (gemmi::Residue& residue : chain.get_polymer())
                if (!residue.label_seq)
                    residue.label_seq = number++;
                else
                    number = residue.label_seq.value + 1;
        }
        gemmi::MmcifOutputGroups groups(true);
        groups.entity_poly = true;
        gemmi::cif::Document doc = gemmi::make_mmcif_document(st, groups);
        addPolymerScheme(st, doc.blocks.at(0));
        std::ofstream out(path);
        gemmi::cif::write_cif_to_stream(out, doc);
        if (!out.flush())
            throw dsspFailure("cannot write the model for it to " + path);
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& e) {
        throw dsspFailure("cannot prepare the model of " + name + " for it: " + e.what());
    }
}

// The rows of the chains from the mmCIF file mkdssp wrote to path.
StructureRows readAssignment(const std::string& path, const std::vector<std::string>& chains)
{
    try {
        const std::string output = readAll(path);
        gemmi::cif::Document doc = gemmi::cif::read_memory(output.data(), output.size(), path.c_str());
        gemmi::cif::Block& block = doc.blocks.at(0);
        // Author chain, number and insertion code of each residue, by its
        // label chain and number.
        std::map<std::pair<std::string, std::string>, DsspResidue> author;
        for (auto row : block.find("_atom_site.",
                                   {"label_asym_id", "label_seq_id", "auth_asym_id", "auth_seq_id", "?pdbx_PDB_ins_code"})) {
            DsspResidue residue;
            residue.chain = row.str(2);
            residue.seqNum = gemmi::cif::as_int(row[3]);
            const std::string iCode = row.has(4) ? row.str(4) : std::string();
            residue.iCode = iCode.empty() ? ' ' : iCode[0];
            author.emplace(std::make_pair(row.str(0), row.str(1)), residue);
        }
        std::vector<DsspResidue> residues;
        std::string previousAsym;
        int previousSeq = 0;
        for (auto row : block.find("_dssp_struct_summary.", {"label_asym_id", "label_seq_id", "secondary_structure"})) {
            const auto found = author.find({row.str(0), row.str(1)});
            if (found == author.end()
                || std::find(chains.begin(), chains.end(), found->second.chain) == chains.end())
                continue;
            const int labelSeq = gemmi::cif::as_int(row[1]);
            DsspResidue residue = found->second;
            const std::string letter = row.str(2);
            residue.letter = letter.empty() ? ' ' : letter[0];
            residue.followsPrevious = !residues.empty() && previousAsym == row.str(0) && labelSeq == previousSeq + 1;
            previousAsym = row.str(0);
            previousSeq = labelSeq;
            residues.push_back(residue);
        }
        if (block.find_values("_dssp_struct_summary.secondary_structure").length() == 0 && residues.empty())
            throw dsspFailure("wrote no per-residue assignment to " + path);
        return dsspRowsOfResidues(residues);
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& e) {
        throw dsspFailure("wrote an assignment that cannot be read: " + std::string(e.what()));
    }
}

} // namespace

StructureRows dsspRows(const std::string& text, bool mmcif, const std::string& name,
                       const std::vector<std::string>& chains, const std::string& program)
{
    TempFile model(".cif"), assigned(".cif"), messages(".txt");
    if (model.path().empty() || assigned.path().empty() || messages.path().empty())
        throw dsspFailure("cannot make a temporary file: " + std::string(std::strerror(errno)));
    writeModel(text, mmcif, name, model.path());
    std::string error;
    const int status = runProgram(program,
                                  {"--output-format", "mmcif", "--write-experimental", model.path(), assigned.path()},
                                  messages.path(), error);
    if (status < 0)
        throw dsspFailure("could not be started: " + error);
    if (status != 0)
        throw dsspFailure("failed (exit status " + std::to_string(status) + "): " + firstLines(readAll(messages.path())));
    return readAssignment(assigned.path(), chains);
}

} // namespace sseval
