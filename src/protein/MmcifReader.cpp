#include "protein/MmcifReader.h"

#include <gemmi/cif.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string_view>

#include "protein/StructureFile.h"
#include "protein/TextInput.h"
#include "sseval/Failure.h"

namespace sseval {

namespace {

namespace pegtl = tao::pegtl;
namespace rules = gemmi::cif::rules;

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isNull(std::string_view token)
{
    return token == "?" || token == ".";
}

// The value of a token, without copying: quotes and text-field markers off.
std::string_view unquote(std::string_view token)
{
    if (token.size() >= 2 && (token.front() == '\'' || token.front() == '"'))
        return token.substr(1, token.size() - 2);
    if (token.size() > 2 && token.front() == ';' && token[token.size() - 2] == '\n') {
        const bool crlf = token.size() > 3 && token[token.size() - 3] == '\r';
        return token.substr(1, token.size() - (crlf ? 4 : 3));
    }
    return token;
}

std::string_view valueOf(std::string_view token)
{
    return isNull(token) ? std::string_view() : unquote(token);
}

// The leading integer of a value as atoi reads a PDB column (leading
// blanks, a sign, digits; 0 without), held within the residue-number bound:
// a number beyond it is kept at one past the bound, and not `within`.
struct LeadingNumber {
    int value = 0;
    bool within = true;
};

LeadingNumber leadingNumber(std::string_view v)
{
    std::size_t i = 0;
    while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i])))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    LeadingNumber number;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        number.value = number.value * 10 + (v[i] - '0');
        if (number.value > kLargestResidueNumber) {
            number.value = kLargestResidueNumber + 1;
            number.within = false;
            break;
        }
    }
    if (negative)
        number.value = -number.value;
    return number;
}

int intOf(std::string_view token)
{
    return leadingNumber(valueOf(token)).value;
}

// The line of a place in the text, counted from 1.
std::size_t lineAt(const char* text, const char* at)
{
    return static_cast<std::size_t>(std::count(text, at, '\n')) + 1;
}

// The first byte of the token at `at` (up to the next blank) that is not
// ASCII text, or null: a value the grammar cannot take ends the parse there.
const char* strangeByte(const char* at, const char* end)
{
    for (; at < end; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            return nullptr;
        if (c < 0x20 || c >= 0x7f)
            return at;
    }
    return nullptr;
}

// Where the text is faulty: "Error: <file> line <n>: <what>".
Failure faultAt(const std::string& fileName, const char* text, const char* at, const std::string& what)
{
    return Failure::line("Error: " + fileName + " line " + std::to_string(lineAt(text, at)) + ": " + what);
}

// The failure of a parse that stopped at `at`: the byte that stopped it when
// it is not ASCII text, else what the parse says.
Failure parseFault(const std::string& fileName, const char* text, const char* end, const char* at,
                   const std::string& what)
{
    if (const char* strange = strangeByte(at, end)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(*strange)));
        return faultAt(fileName, text, strange, std::string("a byte that is not ASCII text (") + hex + ")");
    }
    return faultAt(fileName, text, at, what);
}

// An insertion code: the first character of the value, ' ' for none.
char codeOf(std::string_view token)
{
    const std::string_view v = valueOf(token);
    return v.empty() ? ' ' : v[0];
}

// Residues the PDB format writes as ATOM records: the standard amino acids,
// UNK and the nucleotides. Every other residue (MSE, SEP, ligands) is HETATM.
bool isStandardResidue(std::string_view name)
{
    static const char* const kStandard[] = {
        "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS", "MET", "PHE",
        "PRO", "SER", "THR", "TRP", "TYR", "VAL", "UNK", "A",   "C",   "G",   "U",   "I",   "N",   "DA",
        "DC",  "DG",  "DT",  "DI",  "DU",  "DN"};
    return std::any_of(std::begin(kStandard), std::end(kStandard), [name](const char* s) { return name == s; });
}

// The atom rows as the PDB reader takes them, fed to the protein until the
// chain read ends; the chains of all ATOM rows are listed on the way.
class AtomFeed {
public:
    AtomFeed(Protein& protein, const ChainSelection& chains, Sink& sink, std::vector<std::string>& chainsMet,
             const std::string& fileName, std::string_view text)
        : protein_(protein), chain_(chains), sink_(sink), chains_(chainsMet), fileName_(fileName), text_(text)
    {
    }

    // The item names of the atom rows that follow.
    void start(const std::vector<std::string>& items)
    {
        const auto column = [&](const char* item, const char* otherwise = nullptr) {
            auto found = std::find(items.begin(), items.end(), item);
            if (found == items.end() && otherwise)
                found = std::find(items.begin(), items.end(), otherwise);
            return found == items.end() ? -1 : static_cast<int>(found - items.begin());
        };
        group_ = column("group_pdb");
        id_ = column("id");
        asymId_ = column("auth_asym_id", "label_asym_id");
        seqId_ = column("auth_seq_id", "label_seq_id");
        insCode_ = column("pdbx_pdb_ins_code");
        altId_ = column("label_alt_id");
        compId_ = column("auth_comp_id", "label_comp_id");
        atomId_ = column("auth_atom_id", "label_atom_id");
        element_ = column("type_symbol");
        cartn_[0] = column("cartn_x");
        cartn_[1] = column("cartn_y");
        cartn_[2] = column("cartn_z");
        occupancy_ = column("occupancy");
        bFactor_ = column("b_iso_or_equiv");
        charge_ = column("pdbx_formal_charge");
    }

    // One atom row, its tokens in the order of the item names.
    void row(const std::vector<std::string_view>& tokens)
    {
        const auto at = [&](int column) {
            return column < 0 ? std::string_view("?") : tokens[static_cast<std::size_t>(column)];
        };
        if (group_ >= 0 && valueOf(at(group_)) != "ATOM")
            return; // HETATM rows never join the chain, as in a PDB file
        const std::string_view resName = valueOf(at(compId_));
        if (!isStandardResidue(resName))
            return; // the PDB format writes it as HETATM (older mmCIF files mark MSE, say, as ATOM)
        if (resName.size() < 3)
            return; // a nucleotide: its name, right-justified in a PDB file, leaves column 18 blank, which the PDB reader never takes
        const std::string_view chain = valueOf(at(asymId_));
        if (resName.empty() || chain.empty())
            return;
        double xyz[3];
        for (int k = 0; k < 3; ++k) {
            const std::string_view v = valueOf(at(cartn_[k]));
            if (v.empty() || std::from_chars(v.data(), v.data() + v.size(), xyz[k]).ec != std::errc())
                return; // no position: as a PDB line too short for its coordinates
        }
        if (chains_.empty() || chains_.back() != chain) {
            if (std::find(chains_.begin(), chains_.end(), chain) == chains_.end())
                chains_.emplace_back(chain);
        }
        if (stopped_)
            return;

        // Faults of the rows read name the atom and its line.
        const auto fault = [&](const std::string& what) {
            const std::string_view id = valueOf(at(id_));
            const std::string atom = id.empty() ? "the atom" : "atom " + std::string(id);
            return faultAt(fileName_, text_.data(), placeOf(at(atomId_), tokens), atom + what);
        };
        const std::string_view seqId = valueOf(at(seqId_));
        const LeadingNumber seqNum = leadingNumber(seqId);
        if (!seqNum.within)
            throw fault(": residue number " + std::string(seqId) + " is out of range (-"
                        + std::to_string(kLargestResidueNumber) + " to " + std::to_string(kLargestResidueNumber) + ")");
        const std::string_view atomName = valueOf(at(atomId_));
        if (atomName.empty())
            throw fault(" has no name");
        row_.chain.assign(chain);
        row_.seqNum = seqNum.value;
        row_.iCode = codeOf(at(insCode_));
        const std::string_view altLoc = valueOf(at(altId_));
        row_.altLoc = altLoc.empty() ? ' ' : altLoc[0];
        row_.resName.assign(resName);
        row_.name = padAtomName(std::string(atomName), std::string(valueOf(at(element_))));
        row_.coord = Coordinate(xyz[0], xyz[1], xyz[2]);
        row_.occupancy = formatted(at(occupancy_), "%6.2f");
        row_.tempFactor = formatted(at(bFactor_), "%6.2f");
        row_.charge = chargeText(at(charge_));
        if (!protein_.addAtomRow(row_, chain_, cursor_, sink_))
            stopped_ = true;
    }

private:
    // Where a row's token lies in the text: the token itself, or the row's
    // first when it is not in the text (an absent column).
    const char* placeOf(std::string_view token, const std::vector<std::string_view>& tokens) const
    {
        const auto inText = [this](std::string_view t) {
            return t.data() >= text_.data() && t.data() <= text_.data() + text_.size();
        };
        if (inText(token))
            return token.data();
        return !tokens.empty() && inText(tokens.front()) ? tokens.front().data() : text_.data();
    }

    // The PDB column's text for a number: "  1.00", or blanks when none.
    static std::string formatted(std::string_view token, const char* format)
    {
        const std::string_view v = valueOf(token);
        double value = 0.0;
        if (v.empty() || std::from_chars(v.data(), v.data() + v.size(), value).ec != std::errc())
            return "      ";
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    // The PDB charge columns: "2+", "1-", or blanks for none.
    static std::string chargeText(std::string_view token)
    {
        const int charge = intOf(token);
        if (charge == 0)
            return "  ";
        return std::to_string(std::abs(charge)).substr(0, 1) + (charge > 0 ? "+" : "-");
    }

    Protein& protein_;
    const ChainSelection& chain_;
    Sink& sink_;
    std::vector<std::string>& chains_;
    const std::string& fileName_;
    std::string_view text_;
    Protein::ChainCursor cursor_;
    AtomRow row_;
    bool stopped_ = false;
    int group_ = -1, id_ = -1, asymId_ = -1, seqId_ = -1, insCode_ = -1, altId_ = -1, compId_ = -1, atomId_ = -1,
        element_ = -1, occupancy_ = -1, bFactor_ = -1, charge_ = -1;
    int cartn_[3] = {-1, -1, -1};
};

// A category's rows: item names (lower case, after the category's ".") and
// the tokens, row after row, as views into the text.
struct Table {
    std::vector<std::string> items;
    std::vector<std::string_view> tokens;

    std::size_t rows() const { return items.empty() ? 0 : tokens.size() / items.size(); }
    int column(const char* item) const
    {
        const auto found = std::find(items.begin(), items.end(), item);
        return found == items.end() ? -1 : static_cast<int>(found - items.begin());
    }
    // The author column, or the label column when the file has no author
    // column: atoms fall back the same way.
    int column(const char* author, const char* label) const
    {
        const int found = column(author);
        return found >= 0 ? found : column(label);
    }
    // The token at (row, column), "?" when the column is absent.
    std::string_view at(std::size_t row, int column) const
    {
        return column < 0 ? std::string_view("?") : tokens[row * items.size() + static_cast<std::size_t>(column)];
    }
};

// The categories read besides the atoms.
const char* const kTables[] = {"_struct_conf",     "_struct_sheet",           "_struct_sheet_range",
                               "_struct_sheet_order", "_pdbx_struct_sheet_hbond", "_pdbx_unobs_or_zero_occ_residues"};
const std::string kAtoms = "_atom_site";

// The most values a table besides the atoms keeps, and the most items it
// has: a real file's tables hold at most some hundred thousand values and
// tens of items; a hostile one is refused before it fills the memory.
constexpr std::size_t kMostTableValues = 2000000;
constexpr std::size_t kMostTableItems = 10000;

// What the parse keeps of the first data block: the tables above, whole, and
// the atom rows, handed one by one to the atom feed.
struct ParseState {
    std::string fileName; // for messages
    const char* text = nullptr;
    const char* textEnd = nullptr;
    int blocks = 0;
    bool inFrame = false;
    std::map<std::string, Table> tables;
    std::string pairTag;
    // The loop being read.
    std::string loopCategory;
    std::vector<std::string> loopItems;
    bool loopStarted = false;
    Table* loopTable = nullptr; // a wanted table, or null
    bool loopAtoms = false;
    std::vector<std::string_view> row;
    std::size_t inRow = 0;
    std::size_t loopValues = 0;
    AtomFeed* atoms = nullptr;

    bool reading() const { return blocks == 1 && !inFrame; }

    static bool wanted(const std::string& category)
    {
        return category == kAtoms
               || std::any_of(std::begin(kTables), std::end(kTables),
                              [&](const char* name) { return category == name; });
    }

    // "_atom_site.cartn_x" -> "_atom_site", "cartn_x"
    static std::pair<std::string, std::string> split(std::string_view tag)
    {
        const std::string t = lower(tag);
        const std::size_t dot = t.find('.');
        if (dot == std::string::npos)
            return {t, std::string()};
        return {t.substr(0, dot), t.substr(dot + 1)};
    }
};

template <typename Rule>
struct Action : pegtl::nothing<Rule> {};

template <>
struct Action<rules::datablockname> {
    template <typename Input>
    static void apply(const Input&, ParseState& s)
    {
        ++s.blocks;
    }
};
template <>
struct Action<rules::str_global> {
    template <typename Input>
    static void apply(const Input&, ParseState& s)
    {
        ++s.blocks;
    }
};
template <>
struct Action<rules::framename> {
    template <typename Input>
    static void apply(const Input&, ParseState& s)
    {
        s.inFrame = true;
    }
};
template <>
struct Action<rules::endframe> {
    template <typename Input>
    static void apply(const Input&, ParseState& s)
    {
        s.inFrame = false;
    }
};
template <>
struct Action<rules::item_tag> {
    template <typename Input>
    static void apply(const Input& in, ParseState& s)
    {
        s.pairTag = in.string();
    }
};
template <>
struct Action<rules::item_value> {
    template <typename Input>
    static void apply(const Input& in, ParseState& s)
    {
        if (!s.reading())
            return;
        const auto [category, item] = ParseState::split(s.pairTag);
        if (!ParseState::wanted(category))
            return;
        // A category written as pairs is a table of one row.
        Table& table = s.tables[category];
        if (table.column(item.c_str()) >= 0)
            return; // the same item twice: the first one counts
        if (table.items.size() == kMostTableItems)
            throw faultAt(s.fileName, s.text, in.begin(),
                          "the category " + category + " has more than " + std::to_string(kMostTableItems) + " items");
        table.items.push_back(item);
        table.tokens.emplace_back(in.begin(), in.size());
    }
};
template <>
struct Action<rules::str_loop> {
    template <typename Input>
    static void apply(const Input&, ParseState& s)
    {
        s.loopCategory.clear();
        s.loopItems.clear();
        s.loopStarted = false;
        s.loopTable = nullptr;
        s.loopAtoms = false;
        s.inRow = 0;
        s.loopValues = 0;
    }
};
template <>
struct Action<rules::loop_tag> {
    template <typename Input>
    static void apply(const Input& in, ParseState& s)
    {
        auto [category, item] = ParseState::split(std::string_view(in.begin(), in.size()));
        if (s.loopItems.empty())
            s.loopCategory = category;
        s.loopItems.push_back(std::move(item));
    }
};
template <>
struct Action<rules::loop_value> {
    template <typename Input>
    static void apply(const Input& in, ParseState& s)
    {
        ++s.loopValues;
        if (!s.reading())
            return;
        if (!s.loopStarted) {
            s.loopStarted = true;
            if (s.loopCategory == kAtoms) {
                s.loopAtoms = true;
                s.row.assign(s.loopItems.size(), std::string_view());
                s.atoms->start(s.loopItems);
            } else if (ParseState::wanted(s.loopCategory) && !s.tables.count(s.loopCategory)) {
                s.loopTable = &s.tables[s.loopCategory];
                s.loopTable->items = s.loopItems;
            }
        }
        const std::string_view token(in.begin(), in.size());
        if (s.loopAtoms) {
            s.row[s.inRow] = token;
            if (++s.inRow == s.row.size()) {
                s.inRow = 0;
                s.atoms->row(s.row);
            }
        } else if (s.loopTable) {
            if (s.loopTable->tokens.size() == kMostTableValues)
                throw faultAt(s.fileName, s.text, in.begin(),
                              "the loop of " + s.loopCategory + " has more than " + std::to_string(kMostTableValues)
                                  + " values");
            s.loopTable->tokens.push_back(token);
        }
    }
};
template <>
struct Action<rules::loop> {
    template <typename Input>
    static void apply(const Input& in, ParseState& s)
    {
        if (s.loopItems.empty() || s.loopValues % s.loopItems.size() == 0)
            return;
        // The values end where one cannot be read (a byte the grammar
        // cannot take), or a row lacks some.
        if (strangeByte(in.end(), s.textEnd))
            throw parseFault(s.fileName, s.text, s.textEnd, in.end(), std::string());
        throw faultAt(s.fileName, s.text, in.begin(),
                      "the loop of " + s.loopCategory + " has " + std::to_string(s.loopValues)
                          + (s.loopValues == 1 ? " value" : " values") + " for its "
                          + std::to_string(s.loopItems.size()) + " items, not a whole number of rows");
    }
};

std::string text(std::string_view token)
{
    return std::string(valueOf(token));
}

// The table of a category, an empty one when the file has none.
const Table& tableOf(const std::map<std::string, Table>& tables, const char* name)
{
    static const Table none;
    const auto found = tables.find(name);
    return found == tables.end() ? none : found->second;
}

// Helices from _struct_conf: its HELX rows, numbered in file order.
std::vector<HelixRow> helixRows(const std::map<std::string, Table>& tables)
{
    std::vector<HelixRow> helices;
    const Table& conf = tableOf(tables, "_struct_conf");
    for (std::size_t r = 0; r < conf.rows(); ++r) {
        const std::string type = text(conf.at(r, conf.column("conf_type_id")));
        if (type.compare(0, 4, "HELX") != 0)
            continue;
        HelixRow helix;
        helix.serNum = static_cast<int>(helices.size()) + 1;
        helix.helixID = intOf(conf.at(r, conf.column("pdbx_pdb_helix_id")));
        helix.startChain = text(conf.at(r, conf.column("beg_auth_asym_id", "beg_label_asym_id")));
        helix.startSeq = intOf(conf.at(r, conf.column("beg_auth_seq_id", "beg_label_seq_id")));
        helix.startICode = codeOf(conf.at(r, conf.column("pdbx_beg_pdb_ins_code")));
        helix.endChain = text(conf.at(r, conf.column("end_auth_asym_id", "end_label_asym_id")));
        helix.endSeq = intOf(conf.at(r, conf.column("end_auth_seq_id", "end_label_seq_id")));
        helix.endICode = codeOf(conf.at(r, conf.column("pdbx_end_pdb_ins_code")));
        helix.helixClass = intOf(conf.at(r, conf.column("pdbx_pdb_helix_class")));
        helix.comment = text(conf.at(r, conf.column("details")));
        helices.push_back(std::move(helix));
    }
    return helices;
}

// Strands from _struct_sheet_range, with the strand count of their sheet
// (_struct_sheet), their sense (_struct_sheet_order) and their registration
// (_pdbx_struct_sheet_hbond), as a PDB SHEET line gives them.
std::vector<StrandRow> strandRows(const std::map<std::string, Table>& tables)
{
    const Table& sheet = tableOf(tables, "_struct_sheet");
    std::map<std::string, int> strandsOfSheet;
    for (std::size_t r = 0; r < sheet.rows(); ++r)
        strandsOfSheet[text(sheet.at(r, sheet.column("id")))] = intOf(sheet.at(r, sheet.column("number_strands")));
    const Table& order = tableOf(tables, "_struct_sheet_order");
    std::map<std::pair<std::string, std::string>, int> senseOf;
    for (std::size_t r = 0; r < order.rows(); ++r) {
        const std::string sense = text(order.at(r, order.column("sense")));
        senseOf[{text(order.at(r, order.column("sheet_id"))), text(order.at(r, order.column("range_id_2")))}] =
            sense == "parallel" ? 1 : sense == "anti-parallel" ? -1 : 0;
    }
    const Table& bonds = tableOf(tables, "_pdbx_struct_sheet_hbond");
    std::map<std::pair<std::string, std::string>, std::size_t> bondOf;
    for (std::size_t r = 0; r < bonds.rows(); ++r)
        bondOf.emplace(std::make_pair(text(bonds.at(r, bonds.column("sheet_id"))),
                                      text(bonds.at(r, bonds.column("range_id_2")))),
                       r);
    std::vector<StrandRow> strands;
    const Table& ranges = tableOf(tables, "_struct_sheet_range");
    for (std::size_t r = 0; r < ranges.rows(); ++r) {
        StrandRow strand;
        strand.sheetID = text(ranges.at(r, ranges.column("sheet_id")));
        const std::string id = text(ranges.at(r, ranges.column("id")));
        strand.strand = intOf(ranges.at(r, ranges.column("id")));
        const auto count = strandsOfSheet.find(strand.sheetID);
        strand.numStrands = count == strandsOfSheet.end() ? 0 : count->second;
        strand.chain = text(ranges.at(r, ranges.column("beg_auth_asym_id", "beg_label_asym_id")));
        strand.startSeq = intOf(ranges.at(r, ranges.column("beg_auth_seq_id", "beg_label_seq_id")));
        strand.startICode = codeOf(ranges.at(r, ranges.column("pdbx_beg_pdb_ins_code")));
        strand.endSeq = intOf(ranges.at(r, ranges.column("end_auth_seq_id", "end_label_seq_id")));
        strand.endICode = codeOf(ranges.at(r, ranges.column("pdbx_end_pdb_ins_code")));
        const auto sense = senseOf.find({strand.sheetID, id});
        strand.sense = sense == senseOf.end() ? 0 : sense->second;
        // A PDB SHEET line always reaches the registration columns; the
        // first strand of a sheet leaves them blank.
        strand.registration = true;
        strand.curAtom = strand.prevAtom = "    ";
        const auto bond = bondOf.find({strand.sheetID, id});
        if (bond != bondOf.end()) {
            const std::size_t b = bond->second;
            strand.curAtom =
                padAtomName(text(bonds.at(b, bonds.column("range_2_auth_atom_id", "range_2_label_atom_id"))), "");
            strand.curSeq = intOf(bonds.at(b, bonds.column("range_2_auth_seq_id", "range_2_label_seq_id")));
            strand.curICode = codeOf(bonds.at(b, bonds.column("range_2_pdb_ins_code")));
            strand.prevAtom =
                padAtomName(text(bonds.at(b, bonds.column("range_1_auth_atom_id", "range_1_label_atom_id"))), "");
            strand.prevSeq = intOf(bonds.at(b, bonds.column("range_1_auth_seq_id", "range_1_label_seq_id")));
            strand.prevICode = codeOf(bonds.at(b, bonds.column("range_1_pdb_ins_code")));
        }
        strands.push_back(std::move(strand));
    }
    return strands;
}

// Missing residues from _pdbx_unobs_or_zero_occ_residues: the polymer
// residues not observed (not those of zero occupancy, nor ligands).
std::vector<MissingRow> missingRows(const std::map<std::string, Table>& tables)
{
    std::vector<MissingRow> missing;
    const Table& unobserved = tableOf(tables, "_pdbx_unobs_or_zero_occ_residues");
    for (std::size_t r = 0; r < unobserved.rows(); ++r) {
        if (text(unobserved.at(r, unobserved.column("polymer_flag"))) != "Y"
            || text(unobserved.at(r, unobserved.column("occupancy_flag"))) != "1")
            continue;
        MissingRow row;
        row.chain = text(unobserved.at(r, unobserved.column("auth_asym_id", "label_asym_id")));
        row.model = text(unobserved.at(r, unobserved.column("pdb_model_num")));
        row.name = text(unobserved.at(r, unobserved.column("auth_comp_id", "label_comp_id")));
        row.seqNum = intOf(unobserved.at(r, unobserved.column("auth_seq_id", "label_seq_id")));
        const std::string iCode = text(unobserved.at(r, unobserved.column("pdb_ins_code")));
        row.iCode = iCode.empty() ? ' ' : iCode[0];
        missing.push_back(std::move(row));
    }
    return missing;
}

// Helices, strands and missing residues from their tables.
StructureRows rowsOf(const std::map<std::string, Table>& tables)
{
    StructureRows rows;
    rows.helices = helixRows(tables);
    rows.strands = strandRows(tables);
    rows.missing = missingRows(tables);
    return rows;
}

} // namespace

std::string padAtomName(const std::string& name, const std::string& element)
{
    std::string padded;
    const bool oneLetterElement = element.size() <= 1;
    const char first = element.empty() ? (name.empty() ? ' ' : name[0]) : element[0];
    if (name.size() < 4 && oneLetterElement && !name.empty()
        && std::toupper(static_cast<unsigned char>(name[0])) == std::toupper(static_cast<unsigned char>(first)))
        padded = " ";
    padded += name;
    if (padded.size() < 4)
        padded.append(4 - padded.size(), ' ');
    return padded;
}

std::string cifValue(const std::string& token)
{
    return std::string(valueOf(token));
}

MmcifRead readMmcif(const std::string& givenText, Protein& protein, const std::string& fileName,
                    const std::string& idName, const ChainSelection& chains, Sink& sink)
{
    const auto unreadable = [&fileName](const std::string& why) {
        return Failure::line("Error: " + fileName + " is not a readable mmCIF file: " + why);
    };
    // Lines that end with a carriage return alone end, for the grammar, with
    // a line feed.
    std::string normalized;
    if (hasLoneCarriageReturn(givenText)) {
        normalized = givenText;
        normalizeLineEnds(normalized);
    }
    const std::string& text = normalized.empty() ? givenText : normalized;
    MmcifRead result;
    protein.startRead(fileName, idName);
    ParseState state;
    state.fileName = fileName;
    state.text = text.data();
    state.textEnd = text.data() + text.size();
    AtomFeed feed(protein, chains, sink, result.chains, fileName, text);
    state.atoms = &feed;
    try {
        pegtl::memory_input<> in(text.data(), text.size(), fileName);
        pegtl::parse<rules::file, Action, gemmi::cif::Errors>(in, state);
    } catch (const Failure&) {
        throw; // a fault met on the way: an atom the model cannot take, a loop cut short
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const pegtl::parse_error& e) {
        const std::size_t at = e.positions().empty() ? 0 : std::min(e.positions().front().byte, text.size());
        throw parseFault(fileName, state.text, state.textEnd, state.text + at,
                         "not a readable mmCIF file: " + std::string(e.message()));
    } catch (const std::exception& e) {
        throw unreadable(e.what());
    }
    if (state.blocks == 0)
        throw unreadable("no data block");
    // Atoms written as pairs: a file of one atom.
    const auto pairs = state.tables.find(kAtoms);
    if (pairs != state.tables.end() && pairs->second.rows() == 1) {
        feed.start(pairs->second.items);
        feed.row(pairs->second.tokens);
    }

    for (const std::string& chain : chains.chains)
        if (std::find(result.chains.begin(), result.chains.end(), chain) == result.chains.end())
            throw chainNotFound(chain, result.chains);
    result.rows = rowsOf(state.tables);
    protein.finishRead(result.rows, sink);
    return result;
}

} // namespace sseval
