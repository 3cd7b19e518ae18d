#include "protein/Dssp.h"

#include "common/AtomicFile.h"
#include "common/OutputFile.h"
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
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

extern char** environ;

namespace sseval {

namespace {

Failure dsspFailure(const std::string& why)
{
    return Failure::line("Error: mkdssp " + why);
}

// What an interrupt (SIGINT), a terminate signal (SIGTERM) or a hangup
// (SIGHUP, the terminal closed) must undo while a DSSP run has its
// temporary folder: the running mkdssp (its process group) and the folder's
// files. A signal handler can reach nothing but static storage and may call
// only async-signal-safe functions, so the paths wait here in fixed
// buffers, filled before the handlers go in, and the child's id in a
// sig_atomic_t. This is the program's one piece of process-wide mutable
// state, there only for the handler; one DSSP run at a time uses it, and
// runs on other threads (a batch of entries) wait for it in turn.
constexpr std::size_t kPathSize = 4096;
struct SignalCleanup {
    volatile std::sig_atomic_t child = 0; // the running mkdssp, or 0
    char folder[kPathSize] = {};
    char files[2][kPathSize] = {};
};
SignalCleanup cleanup;
std::mutex cleanupTurn; // held for the whole of one DSSP run

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Stops mkdssp, removes the temporary files and their folder, and ends the
// process by the same signal, with its default action (so the exit status
// tells that a signal ended it).
void stopOnSignal(int signal)
{
    const pid_t child = static_cast<pid_t>(cleanup.child);
    if (child > 0) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (const char* file : cleanup.files)
        if (file[0] != '\0')
            ::unlink(file);
    if (cleanup.folder[0] != '\0')
        ::rmdir(cleanup.folder);
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while its handler runs: the default action ends the process
    // as the handler returns.
    ::raise(signal);
}

sigset_t caughtSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCaughtSignals)
        sigaddset(&set, signal);
    return set;
}

// SIGINT, SIGTERM and SIGHUP held back while it lives (a signal that comes
// meanwhile is delivered when it goes).
class SignalsHeld {
public:
    SignalsHeld()
    {
        const sigset_t set = caughtSet();
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void copyPath(char* buffer, const std::string& path)
{
    std::memcpy(buffer, path.c_str(), path.size() + 1);
}

// Stops a child and whatever it started (its process group).
void stopChild(pid_t child)
{
    if (::kill(-child, SIGKILL) != 0)
        ::kill(child, SIGKILL);
}

void reap(pid_t child)
{
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The private temporary folder of one DSSP run ("sseval-dssp-XXXXXX" under
// $TMPDIR, else /tmp), with the model handed to mkdssp and the assignment it
// writes. As long as it lives, SIGINT, SIGTERM and SIGHUP stop the run as
// stopOnSignal does (unless they were being ignored); when it goes (the
// run's end, an error) it stops a child still running and removes the
// files, the folder and its handlers.
class Scratch {
public:
    Scratch()
    {
        const char* dir = std::getenv("TMPDIR");
        const std::string parent = dir && *dir ? dir : "/tmp";
        std::string pattern = parent + "/sseval-dssp-XXXXXX";
        if (pattern.size() + 16 >= kPathSize)
            throw Failure::line("Error: cannot make a temporary folder for mkdssp under " + parent
                                + ": its path is too long");
        const SignalsHeld held;
        if (::mkdtemp(pattern.data()) == nullptr)
            throw Failure::line("Error: cannot make a temporary folder for mkdssp under " + parent + ": "
                                + std::strerror(errno));
        folder_ = pattern;
        model_ = folder_ + "/model.cif";
        assignment_ = folder_ + "/dssp.cif";
        cleanup.child = 0;
        copyPath(cleanup.folder, folder_);
        copyPath(cleanup.files[0], model_);
        copyPath(cleanup.files[1], assignment_);
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = stopOnSignal;
        action.sa_mask = caughtSet();
        for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) {
            ::sigaction(kCaughtSignals[i], nullptr, &previous_[i]);
            // A signal the caller ignores (a run in the background of a
            // shell, say) stays ignored.
            installed_[i] = previous_[i].sa_handler != SIG_IGN;
            if (installed_[i])
                ::sigaction(kCaughtSignals[i], &action, nullptr);
        }
    }

    ~Scratch()
    {
        const SignalsHeld held;
        if (child_ > 0) {
            stopChild(child_);
            reap(child_);
        }
        for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i)
            if (installed_[i])
                ::sigaction(kCaughtSignals[i], &previous_[i], nullptr);
        ::unlink(model_.c_str());
        ::unlink(assignment_.c_str());
        if (::rmdir(folder_.c_str()) != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
        cleanup.child = 0;
        cleanup.folder[0] = '\0';
        for (char* file : cleanup.files)
            file[0] = '\0';
    }

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& model() const { return model_; }
    const std::string& assignment() const { return assignment_; }

    // The child now running (its own process group), which a signal stops;
    // called with the signals held.
    void started(pid_t child)
    {
        child_ = child;
        cleanup.child = child;
    }
    // The child reaped; called with the signals held.
    void ended()
    {
        child_ = 0;
        cleanup.child = 0;
    }

private:
    std::string folder_;
    std::string model_;
    std::string assignment_;
    pid_t child_ = 0;
    struct sigaction previous_[std::size(kCaughtSignals)];
    bool installed_[std::size(kCaughtSignals)] = {};
};

// The last bytes a child writes to a stream, however much it writes.
class Tail {
public:
    void add(const char* data, std::size_t size)
    {
        text_.append(data, size);
        if (text_.size() > 2 * kDsspKeptMessage) {
            text_.erase(0, text_.size() - kDsspKeptMessage);
            cut_ = true;
        }
    }
    // The last kDsspKeptMessage bytes, from the first whole line when the
    // stream was longer.
    std::string text() const
    {
        std::string kept = text_;
        bool cut = cut_;
        if (kept.size() > kDsspKeptMessage) {
            kept.erase(0, kept.size() - kDsspKeptMessage);
            cut = true;
        }
        if (cut) {
            const std::size_t end = kept.find('\n');
            kept.erase(0, end == std::string::npos ? 0 : end + 1);
        }
        return kept;
    }
    bool cut() const { return cut_ || text_.size() > kDsspKeptMessage; }

private:
    std::string text_;
    bool cut_ = false;
};

// How a run of the program ended.
struct Ending {
    enum class Kind { Exited, Signalled, TimedOut } kind = Kind::Exited;
    int code = 0; // the exit status or the signal
    Tail messages;
};

// A pipe's two ends, closed when it goes.
struct Pipe {
    int ends[2] = {-1, -1};
    ~Pipe()
    {
        for (int fd : ends)
            if (fd >= 0)
                ::close(fd);
    }
    void close(int end)
    {
        ::close(ends[end]);
        ends[end] = -1;
    }
};

// Reads what the pipe holds now into tail, at most 1 MiB (a child that
// writes without end must not keep its clock from being looked at); false
// at its end.
bool drain(int fd, Tail& tail)
{
    char buffer[1 << 16];
    for (int reads = 0; reads < 16;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            tail.add(buffer, static_cast<std::size_t>(got));
            ++reads;
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// Runs program with args (no shell) in a process group of its own, its
// input and standard output /dev/null and its error stream kept in part
// (the last bytes); stops it (SIGKILL to its group) once it has run for
// seconds. Throws when it cannot be started (posix_spawnp reports a program
// missing from the PATH itself, as ENOENT).
Ending runProgram(const std::string& program, const std::vector<std::string>& args, double seconds,
                  Scratch& scratch)
{
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    Pipe errors;
    if (::pipe2(errors.ends, O_CLOEXEC) != 0)
        throw dsspFailure("could not be started: " + std::string(std::strerror(errno)));
    ::fcntl(errors.ends[0], F_SETFL, ::fcntl(errors.ends[0], F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors.ends[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    const sigset_t caught = caughtSet();
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &caught);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int started = 0;
    {
        // No signal between the start and the child's id being known.
        const SignalsHeld held;
        started = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, pointers.data(), environ);
        if (started == 0)
            scratch.started(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0)
        throw dsspFailure("could not be started: " + std::string(std::strerror(started)));
    errors.close(1);

    using Clock = std::chrono::steady_clock;
    // A limit beyond a century is no limit (and no overflow).
    const double limit = std::min(seconds, 3.2e9);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    Ending ending;
    bool open = true;
    for (;;) {
        int status = 0;
        pid_t done = 0;
        {
            // Reaped and forgotten at once: a signal never meets a reaped id.
            const SignalsHeld held;
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                scratch.ended();
        }
        if (done == pid) {
            if (open)
                drain(errors.ends[0], ending.messages);
            if (WIFEXITED(status)) {
                ending.code = WEXITSTATUS(status);
            } else {
                ending.kind = Ending::Kind::Signalled;
                ending.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            return ending;
        }
        if (done < 0 && errno != EINTR)
            throw dsspFailure("could not be waited for: " + std::string(std::strerror(errno)));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            const SignalsHeld held;
            stopChild(pid);
            reap(pid);
            scratch.ended();
            ending.kind = Ending::Kind::TimedOut;
            return ending;
        }
        // Wait for its messages, or a moment for its end once its error
        // stream has closed (the end is looked for at least every 50 ms).
        pollfd watched = {errors.ends[0], POLLIN, 0};
        const int wait = static_cast<int>(std::min<long long>(left, 50));
        if (::poll(&watched, open ? 1 : 0, wait) > 0 && open)
            open = drain(errors.ends[0], ending.messages);
    }
}

// A number for messages: 300, 0.5.
std::string secondsText(double seconds)
{
    std::ostringstream text;
    text << seconds;
    return text.str();
}

// The last lines of a program's messages, on one line, with the paths of
// the temporary files replaced by what they stand for.
std::string lastLines(const Tail& tail, const Scratch& scratch, const std::string& name)
{
    std::string text = tail.text();
    const std::pair<std::string, std::string> replaced[] = {{scratch.model(), name},
                                                            {scratch.assignment(), "its output"}};
    for (const auto& [path, meaning] : replaced)
        for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + meaning.size()))
            text.replace(at, path.size(), meaning);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(line.substr(0, line.find_last_not_of(" \t\r") + 1));
    if (lines.empty())
        return tail.cut() ? "a message too long to show" : "no message";
    constexpr std::size_t kShown = 3;
    std::string shown = lines.size() > kShown || tail.cut() ? "... / " : "";
    for (std::size_t i = lines.size() > kShown ? lines.size() - kShown : 0; i < lines.size(); ++i)
        shown += lines[i] + (i + 1 < lines.size() ? " / " : "");
    return shown;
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
    for (const gemmi::Chain& chain : st.models.at(0).chains) {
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

bool among(const std::string& chain, const std::vector<std::string>& chains)
{
    return std::find(chains.begin(), chains.end(), chain) != chains.end();
}

// Writes the chosen chains of the first model of the structure in text as
// the mmCIF file mkdssp reads, to path: their atoms, the unit cell, the
// entities and the polymer numbering, nothing else of the file (another
// chain, the file's own helix and sheet tables: mkdssp, which writes those
// tables itself, stops at a key it meets twice).
//
// With chainLabels, the chains' amino acids alone are written, each chain's
// label named as the chain is: mkdssp's classic output, which has one letter
// for a chain, then holds them.
void writeModel(const std::string& text, bool mmcif, const std::string& name, const std::vector<std::string>& chains,
                const std::string& path, bool chainLabels = false)
{
    try {
        gemmi::Structure st = structureOf(text, mmcif, name);
        if (st.models.empty())
            throw dsspFailure("cannot be run on " + name + ": it holds no model");
        st.models.erase(st.models.begin() + 1, st.models.end());
        std::vector<gemmi::Chain>& kept = st.models[0].chains;
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&chains](const gemmi::Chain& chain) { return !among(chain.name, chains); }),
                   kept.end());
        st.helices.clear();
        st.sheets.clear();
        st.connections.clear();
        st.assemblies.clear();
        st.ncs.clear();
        // mkdssp wants a unit cell; a cryo-EM or predicted model often has none.
        if (!st.cell.is_crystal()) {
            st.cell.set(1.0, 1.0, 1.0, 90.0, 90.0, 90.0);
            st.spacegroup_hm = "P 1";
        }
        if (chainLabels)
            gemmi::remove_ligands_and_waters(st);
        st.entities.clear();
        gemmi::setup_entities(st);
        if (chainLabels) {
            std::map<std::string, std::string> label;
            for (gemmi::Chain& chain : kept)
                for (gemmi::Residue& residue : chain.residues) {
                    label[residue.subchain] = chain.name;
                    residue.subchain = chain.name;
                }
            for (gemmi::Entity& entity : st.entities)
                for (std::string& subchain : entity.subchains)
                    if (label.count(subchain))
                        subchain = label[subchain];
        }
        // mkdssp goes by the label numbers, which a PDB file does not have:
        // the polymer residues of each chain numbered from 1 in order.
        for (gemmi::Chain& chain : kept) {
            int number = 1;
            for (gemmi::Residue& residue : chain.get_polymer())
                if (!residue.label_seq)
                    residue.label_seq = number++;
                else
                    number = residue.label_seq.value + 1;
        }
        gemmi::MmcifOutputGroups groups(false);
        groups.atoms = groups.block_name = groups.entry = groups.cell = groups.symmetry = true;
        groups.entity = groups.entity_poly = groups.struct_asym = groups.entity_poly_seq = true;
        groups.group_pdb = true;
        gemmi::cif::Document doc = gemmi::make_mmcif_document(st, groups);
        addPolymerScheme(st, doc.blocks.at(0));
        std::ofstream out(path);
        gemmi::cif::write_cif_to_stream(out, doc);
        if (!out.flush())
            throw dsspFailure("cannot be run on " + name + ": its temporary copy cannot be written: "
                              + std::strerror(errno));
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& e) {
        throw dsspFailure("cannot be run on " + name + ": " + e.what());
    }
}

// A whole number of mkdssp's output, or the error naming where it stands.
int wholeNumber(const std::string& value, const std::string& where)
{
    try {
        return gemmi::cif::as_int(value);
    } catch (const std::exception&) {
        throw std::runtime_error(where + " is \"" + value + "\", not a whole number");
    }
}

// The mmCIF parser's "<source>:<line>:<column>: <what>" for mkdssp's output
// (the source "its output") as "line <line>: <what>".
std::string parserMessage(const std::string& message)
{
    const std::string source = "its output:";
    if (message.compare(0, source.size(), source) != 0)
        return message;
    std::size_t at = source.size();
    const std::size_t lineEnd = message.find_first_not_of("0123456789", at);
    if (lineEnd == at || lineEnd == std::string::npos || message[lineEnd] != ':')
        return message;
    const std::string line = message.substr(at, lineEnd - at);
    at = message.find_first_not_of("0123456789", lineEnd + 1);
    if (at != std::string::npos && message[at] == ':')
        ++at;
    else
        at = lineEnd + 1;
    while (at < message.size() && message[at] == ' ')
        ++at;
    return "line " + line + ": " + message.substr(at);
}

// The residues of the chains, each with its letter, from the mmCIF text
// mkdssp wrote for the structure called name.
std::vector<DsspResidue> readAssignment(const std::string& output, const std::string& name,
                             const std::vector<std::string>& chains)
{
    const std::string noAssignment = "gave no secondary structure for " + name + ": ";
    if (output.find_first_not_of(" \t\r\n") == std::string::npos)
        throw dsspFailure(noAssignment + "its output is empty");
    try {
        gemmi::cif::Document doc = gemmi::cif::read_memory(output.data(), output.size(), "its output");
        if (doc.blocks.empty())
            throw std::runtime_error("it holds no data block");
        gemmi::cif::Block& block = doc.blocks.front();
        // Author chain, number and insertion code of each residue, by its
        // label chain and number.
        std::map<std::pair<std::string, std::string>, DsspResidue> author;
        int row = 0;
        for (auto atom : block.find("_atom_site.", {"label_asym_id", "label_seq_id", "auth_asym_id", "auth_seq_id",
                                                    "?pdbx_PDB_ins_code"})) {
            ++row;
            const std::pair<std::string, std::string> key(atom.str(0), atom.str(1));
            if (author.count(key))
                continue;
            DsspResidue residue;
            residue.chain = atom.str(2);
            residue.seqNum = wholeNumber(atom.str(3), "row " + std::to_string(row) + " of _atom_site: auth_seq_id");
            const std::string iCode = atom.has(4) ? atom.str(4) : std::string();
            residue.iCode = iCode.empty() ? ' ' : iCode[0];
            author.emplace(key, residue);
        }
        std::vector<DsspResidue> residues;
        std::string previousAsym;
        int previousSeq = 0;
        row = 0;
        for (auto assigned :
             block.find("_dssp_struct_summary.", {"label_asym_id", "label_seq_id", "secondary_structure"})) {
            ++row;
            const auto found = author.find({assigned.str(0), assigned.str(1)});
            if (found == author.end() || !among(found->second.chain, chains))
                continue;
            const int labelSeq =
                wholeNumber(assigned.str(1), "row " + std::to_string(row) + " of _dssp_struct_summary: label_seq_id");
            DsspResidue residue = found->second;
            const std::string letter = assigned.str(2);
            residue.letter = letter.empty() ? ' ' : letter[0];
            residue.followsPrevious =
                !residues.empty() && previousAsym == assigned.str(0) && labelSeq == previousSeq + 1;
            previousAsym = assigned.str(0);
            previousSeq = labelSeq;
            residues.push_back(residue);
        }
        if (residues.empty()) {
            std::string list;
            for (const std::string& chain : chains)
                list += (list.empty() ? "" : ", ") + chain;
            throw dsspFailure(noAssignment + "its output assigns no residue of "
                              + (chains.size() == 1 ? "chain " : "chains ") + list
                              + " (mkdssp needs the N, CA, C and O atoms of each residue)");
        }
        return residues;
    } catch (const Failure&) {
        throw;
    } catch (const std::exception& e) {
        throw dsspFailure("gave output for " + name + " that cannot be read: " + parserMessage(e.what()));
    }
}

// The residues of the chains from mkdssp's classic output: after the line
// that heads the residues, one line a residue (number in columns 6-10,
// insertion code 11, chain 12, letter 17), a '!' in column 14 for a break.
std::vector<DsspResidue> readClassicAssignment(const std::string& output, const std::vector<std::string>& chains)
{
    std::vector<DsspResidue> residues;
    std::istringstream in(output);
    bool started = false, broken = true;
    for (std::string line; std::getline(in, line);) {
        if (!started) {
            started = line.compare(0, 12, "  #  RESIDUE") == 0;
            continue;
        }
        if (line.size() < 17 || line[13] == '!') {
            broken = true;
            continue;
        }
        DsspResidue residue;
        residue.chain = std::string(1, line[11]);
        try {
            residue.seqNum = std::stoi(line.substr(5, 5));
        } catch (const std::exception&) {
            broken = true;
            continue;
        }
        residue.iCode = line[10];
        residue.letter = line[16];
        residue.followsPrevious = !broken && !residues.empty() && residues.back().chain == residue.chain;
        broken = false;
        if (among(residue.chain, chains))
            residues.push_back(residue);
    }
    return residues;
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

StructureRows dsspRows(const std::string& text, bool mmcif, const std::string& name,
                       const std::vector<std::string>& chains, const DsspRun& run)
{
    return dsspRowsOfResidues(dsspResidues(text, mmcif, name, chains, run));
}

namespace {

// The key of an assignment: FNV-1a of everything mkdssp is handed and how.
std::string assignmentKey(const std::string& text, bool mmcif, const std::vector<std::string>& chains,
                          const std::vector<std::string>& neighbours)
{
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](const std::string& part) {
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        hash ^= 0xFF;
        hash *= 1099511628211ULL;
    };
    add(mmcif ? "mmcif" : "pdb");
    add(text);
    for (const std::string& c : chains)
        add(c);
    add("|");
    for (const std::string& c : neighbours)
        add(c);
    char hex[32];
    std::snprintf(hex, sizeof hex, "%016llx-%zu", static_cast<unsigned long long>(hash), text.size());
    return hex;
}

// A kept assignment: one line a residue, chain, number, insertion code
// (or '.'), letter (or '.') and 1 or 0 for following the one before.
std::optional<std::vector<DsspResidue>> keptAssignment(const std::string& path)
{
    const std::optional<std::string> text = readTextFile(path);
    if (!text || text->compare(0, 14, "dssp residues\n") != 0)
        return std::nullopt;
    std::vector<DsspResidue> residues;
    std::istringstream in(text->substr(14));
    std::string chain, iCode, letter;
    int number = 0, follows = 0;
    while (in >> chain >> number >> iCode >> letter >> follows) {
        DsspResidue r;
        r.chain = chain;
        r.seqNum = number;
        r.iCode = iCode == "." ? ' ' : iCode[0];
        r.letter = letter == "." ? ' ' : letter[0];
        r.followsPrevious = follows != 0;
        residues.push_back(r);
    }
    if (residues.empty())
        return std::nullopt;
    return residues;
}

void keepAssignment(const std::string& path, const std::vector<DsspResidue>& residues)
{
    std::string text = "dssp residues\n";
    for (const DsspResidue& r : residues)
        text += r.chain + " " + std::to_string(r.seqNum) + " " + (r.iCode == ' ' ? std::string(".") : std::string(1, r.iCode))
                + " " + (r.letter == ' ' ? std::string(".") : std::string(1, r.letter)) + " "
                + (r.followsPrevious ? "1" : "0") + "\n";
    // Kept when it can be; a run goes on without.
    (void)writeFileAtomically(path, {{text.data(), text.size()}});
}

std::vector<DsspResidue> runDssp(const std::string& text, bool mmcif, const std::string& name,
                                 const std::vector<std::string>& chains, const DsspRun& run);

} // namespace

std::vector<DsspResidue> dsspResidues(const std::string& text, bool mmcif, const std::string& name,
                                      const std::vector<std::string>& chains, const DsspRun& run)
{
    // A chain's ID is one word of the kept file: IDs with blanks are not kept.
    bool keepable = !run.settings.cacheFolder.empty();
    for (const std::vector<std::string>* list : {&chains, &run.neighbours})
        for (const std::string& c : *list)
            keepable = keepable && !c.empty() && c.find_first_of(" \t\n") == std::string::npos;
    if (!keepable)
        return runDssp(text, mmcif, name, chains, run);
    std::error_code ec;
    std::filesystem::create_directories(run.settings.cacheFolder, ec);
    const std::string path = run.settings.cacheFolder + "/" + assignmentKey(text, mmcif, chains, run.neighbours) + ".txt";
    // Entries running side by side on one structure wait for the first one's
    // run (an advisory lock on a file beside the assignment); without a
    // lock each runs mkdssp itself.
    const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct Unlock {
        int fd;
        ~Unlock()
        {
            if (fd >= 0) {
                ::flock(fd, LOCK_UN);
                ::close(fd);
            }
        }
    } unlock{lock};
    if (lock >= 0)
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    if (std::optional<std::vector<DsspResidue>> kept = keptAssignment(path))
        return *kept;
    std::vector<DsspResidue> residues = runDssp(text, mmcif, name, chains, run);
    keepAssignment(path, residues);
    return residues;
}

namespace {

std::vector<DsspResidue> runDssp(const std::string& text, bool mmcif, const std::string& name,
                                 const std::vector<std::string>& chains, const DsspRun& run)
{
    const std::lock_guard<std::mutex> turn(cleanupTurn);
    Scratch scratch;
    std::vector<std::string> handed = chains;
    for (const std::string& chain : run.neighbours)
        if (!among(chain, handed))
            handed.push_back(chain);
    writeModel(text, mmcif, name, handed, scratch.model());
    const Ending ending = runProgram(
        run.program, {"--output-format", "mmcif", "--write-experimental", scratch.model(), scratch.assignment()},
        run.settings.timeLimit, scratch);
    switch (ending.kind) {
    case Ending::Kind::TimedOut:
        throw dsspFailure("did not finish on " + name + " within " + secondsText(run.settings.timeLimit)
                          + " s and was stopped");
    case Ending::Kind::Signalled:
        throw dsspFailure("was ended by signal " + std::to_string(ending.code) + " (" + ::strsignal(ending.code)
                          + ") on " + name + ": " + lastLines(ending.messages, scratch, name));
    case Ending::Kind::Exited:
        if (ending.code != 0) {
            const Failure failed = dsspFailure("failed (exit status " + std::to_string(ending.code) + ") on " + name
                                               + ": " + lastLines(ending.messages, scratch, name));
            // mkdssp 4.2 may assign a structure and then fail to write its
            // sheet table in mmCIF (a key met twice, when the sheets outrun
            // its sheet letters): its classic output holds the same
            // assignment, and one-letter chains name the residues in it.
            const bool oneLetterChains = std::all_of(handed.begin(), handed.end(),
                                                     [](const std::string& chain) { return chain.size() == 1; });
            if (!oneLetterChains)
                throw failed;
            writeModel(text, mmcif, name, handed, scratch.model(), true);
            const Ending classic = runProgram(
                run.program, {"--output-format", "dssp", scratch.model(), scratch.assignment()},
                run.settings.timeLimit, scratch);
            if (classic.kind != Ending::Kind::Exited || classic.code != 0)
                throw failed;
            std::vector<DsspResidue> residues =
                readClassicAssignment(readTextFile(scratch.assignment()).value_or(""), chains);
            if (residues.empty())
                throw failed;
            return residues;
        }
        break;
    }
    return readAssignment(readTextFile(scratch.assignment()).value_or(""), name, chains);
}

} // namespace

} // namespace sseval
