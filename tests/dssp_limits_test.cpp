// DSSP kept within bounds: an mkdssp that never returns is stopped at the
// time limit; an interrupt, a terminate signal or a hangup stops it too and
// leaves no temporary file; whatever mkdssp writes to its error stream,
// little of it is kept; messages name the structure, never a temporary file;
// and mkdssp is handed the chosen chains alone, without the file's helix and
// sheet tables. A fake mkdssp is a small shell script put first on the PATH
// (or named as the program).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "driver/CommandLine.h"
#include "protein/Dssp.h"
#include "protein/StructureFile.h"

extern char** environ;

using namespace sseval;
using namespace testing_support;

namespace {

const std::string kData = std::string(SSEVAL_TEST_DATA_DIR) + "/";

// A scratch folder with a bin folder for fake programs, a private TMPDIR for
// the run and the structure a run reads.
struct Scene {
    TempDir dir;
    Scene()
    {
        std::filesystem::create_directory(dir.path("bin"));
        std::filesystem::create_directory(dir.path("tmp"));
        writeText(dir.path("x.pdb"), ubiquitin());
    }

    // The first 12 residues of ubiquitin (a strand and a turn): enough for a
    // structure that is read and handed to mkdssp.
    static std::string ubiquitin()
    {
        std::string text;
        for (const std::string& line : splitLines(readText(kData + "pdb1ubi.pdb")))
            if (line.rfind("ATOM", 0) == 0 && std::stoi(line.substr(22, 4)) <= 12)
                text += line + "\n";
        return text + "END\n";
    }

    // Writes a fake mkdssp (a shell script) into bin; returns its path.
    std::string fake(const std::string& body) const
    {
        const std::string path = dir.path("bin/mkdssp");
        writeText(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // A fake that records its process id and becomes hang (a command that
    // does not end).
    std::string hanging(const std::string& hang = "sleep 1000") const
    {
        return fake("echo $$ > '" + dir.path("pid.part") + "' && mv '" + dir.path("pid.part") + "' '"
                    + dir.path("pid") + "'\nexec " + hang + "\n");
    }

    std::vector<std::string> tmpFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path("tmp")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The fake's recorded process id, waited for up to 30 s; 0 when none.
    pid_t fakePid() const
    {
        for (int i = 0; i < 1500 && !exists(dir.path("pid")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string text = readText(dir.path("pid"));
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }
};

// Whether a process runs (a zombie does not).
bool running(pid_t pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// The sseval program started with the scene's bin first on the PATH and its
// tmp as TMPDIR, its output into out.txt and err.txt; SIGINT and SIGTERM at
// SIGHUP at their default action, as from a terminal.
pid_t startSseval(const Scene& scene, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {SSEVAL_BINARY, "--ss", "dssp"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {scene.dir.path("x"), "Empty", "Empty", "Empty"});
    std::vector<std::string> env;
    const char* path = std::getenv("PATH");
    env.push_back("PATH=" + scene.dir.path("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    env.push_back("TMPDIR=" + scene.dir.path("tmp"));
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0)
            env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = scene.dir.path("out.txt"), err = scene.dir.path("err.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// How a started process ended (waited for up to 60 s, then killed), with
// its peak memory.
struct Ended {
    int status = 0;
    long maxRssKiB = 0;
    double seconds = 0.0;
};

Ended waitFor(pid_t pid)
{
    const auto start = std::chrono::steady_clock::now();
    Ended ended;
    rusage usage{};
    for (int i = 0; i < 3000; ++i) {
        if (::wait4(pid, &ended.status, WNOHANG, &usage) == pid) {
            ended.maxRssKiB = usage.ru_maxrss;
            ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return ended;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::wait4(pid, &ended.status, 0, &usage);
    ADD_FAILURE() << "sseval did not end within 60 s";
    return ended;
}

// Sets an environment variable for its lifetime.
class EnvSetting {
public:
    EnvSetting(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvSetting()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The message of the Failure that DSSP on the scene's structure throws with
// program as mkdssp (and the scene's tmp as TMPDIR), or "".
std::string dsspMessage(const Scene& scene, const std::string& program, const std::string& text,
                        const std::vector<std::string>& chains = {"A"})
{
    const EnvSetting tmp("TMPDIR", scene.dir.path("tmp"));
    DsspRun run;
    run.program = program;
    try {
        dsspRows(text, false, "x.pdb", chains, run);
    } catch (const Failure& failure) {
        return failure.message();
    }
    return "";
}

// The path of the real mkdssp on the PATH, or "".
std::string realMkdssp()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/mkdssp").c_str(), X_OK) == 0)
            return folder + "/mkdssp";
    return "";
}

} // namespace

// One that sleeps, and one that complains without end.
TEST(DsspLimits, HangingMkdsspIsStoppedAtTheTimeLimit)
{
    for (const std::string hang : {"sleep 1000", "yes 'mkdssp complains' >&2"}) {
        SCOPED_TRACE(hang);
        const Scene scene;
        scene.hanging(hang);
        const pid_t sseval = startSseval(scene, {"--dssp-timeout", "1"});
        const pid_t fake = scene.fakePid();
        const Ended ended = waitFor(sseval);
        ASSERT_TRUE(WIFEXITED(ended.status));
        EXPECT_EQ(WEXITSTATUS(ended.status), 1);
        EXPECT_GE(ended.seconds, 0.9);
        EXPECT_LT(ended.seconds, 20.0);
        EXPECT_EQ(readText(scene.dir.path("err.txt")),
                  "Error: mkdssp did not finish on " + scene.dir.path("x.pdb") + " within 1 s and was stopped\n");
        ASSERT_GT(fake, 0);
        EXPECT_FALSE(running(fake));
        EXPECT_TRUE(scene.tmpFiles().empty());
    }
}

TEST(DsspLimits, SignalsStopMkdsspAndLeaveNoTemporaryFile)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const Scene scene;
        scene.hanging();
        const pid_t sseval = startSseval(scene, {});
        const pid_t fake = scene.fakePid();
        ASSERT_GT(fake, 0) << readText(scene.dir.path("err.txt"));
        EXPECT_EQ(scene.tmpFiles().size(), 1u); // the run's own folder, while mkdssp runs
        ::kill(sseval, signal);
        const Ended ended = waitFor(sseval);
        ASSERT_TRUE(WIFSIGNALED(ended.status)) << ended.status;
        EXPECT_EQ(WTERMSIG(ended.status), signal);
        EXPECT_FALSE(running(fake));
        EXPECT_TRUE(scene.tmpFiles().empty());
    }
}

TEST(DsspLimits, TimeLimitOptionTakesANumberAboveZero)
{
    for (const std::string bad : {"0", "-1", "ten", "", "nan", "inf"}) {
        const RunOutput result = run({"sseval", "--dssp-timeout=" + bad, "x", "Empty", "Empty", "Empty"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(splitLines(result.err).at(0), "sseval: the option --dssp-timeout takes a number above 0, not " + bad);
    }
    const RunOutput missing = run({"sseval", "--dssp-timeout"});
    EXPECT_EQ(splitLines(missing.err).at(0), "sseval: the option --dssp-timeout needs a number");

    std::ostringstream out;
    EXPECT_EQ(parseCommandLine({"sseval", "x", "Empty", "Empty", "Empty"}, out)->settings.dssp.timeLimit,
              300.0);
    EXPECT_EQ(parseCommandLine({"sseval", "--dssp-timeout", "0.5", "x", "Empty", "Empty", "Empty"}, out)
                  ->settings.dssp.timeLimit,
              0.5);
    EXPECT_NE(helpText("sseval").find("  --dssp-timeout S "), std::string::npos);
}

TEST(DsspLimits, LongErrorOutputIsKeptToItsLastLines)
{
    // 64 MiB of complaints, then the line that matters.
    const Scene scene;
    scene.fake("yes 'mkdssp complains at length' | head -c 67108864 >&2\nprintf '\\nthe last complaint\\n' >&2\n"
               "exit 3\n");
    const Ended ended = waitFor(startSseval(scene, {}));
    ASSERT_TRUE(WIFEXITED(ended.status));
    EXPECT_EQ(WEXITSTATUS(ended.status), 1);
    // Far less than what was written (AddressSanitizer's shadow memory adds
    // its own share to any run).
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(ended.maxRssKiB, 64 * 1024);
#else
    EXPECT_LT(ended.maxRssKiB, 32 * 1024);
#endif
    const std::string err = readText(scene.dir.path("err.txt"));
    const std::string start = "Error: mkdssp failed (exit status 3) on " + scene.dir.path("x.pdb") + ": ... / ";
    const std::string end = " / the last complaint\n";
    EXPECT_EQ(err.substr(0, start.size()), start) << err;
    ASSERT_GT(err.size(), end.size());
    EXPECT_EQ(err.substr(err.size() - end.size()), end) << err;
    EXPECT_LT(err.size(), 300u);
    EXPECT_TRUE(scene.tmpFiles().empty());
}

TEST(DsspLimits, MessagesNameTheStructureNotATemporaryFile)
{
    const Scene scene;
    const std::string text = Scene::ubiquitin();
    const std::string tmp = scene.dir.path("tmp");

    // Nothing written.
    EXPECT_EQ(dsspMessage(scene, scene.fake("exit 0\n"), text),
              "Error: mkdssp gave no secondary structure for x.pdb: its output is empty");

    // A failure whose message names the model it was handed (mkdssp is
    // called as: --output-format mmcif --write-experimental <model> <output>).
    EXPECT_EQ(dsspMessage(scene, scene.fake("echo \"cannot read $4\" >&2\nexit 1\n"), text),
              "Error: mkdssp failed (exit status 1) on x.pdb: cannot read x.pdb");

    // Ended by a signal.
    EXPECT_EQ(dsspMessage(scene, scene.fake("echo 'out of luck' >&2\nkill -USR1 $$\n"), text),
              "Error: mkdssp was ended by signal " + std::to_string(SIGUSR1) + " ("
                  + std::string(::strsignal(SIGUSR1)) + ") on x.pdb: out of luck");

    // Output that is no mmCIF.
    const std::string unreadable =
        dsspMessage(scene, scene.fake("printf 'data_x\\n_a.b 1\\n_a.c \"unterminated\\n' > \"$5\"\n"), text);
    EXPECT_EQ(unreadable.rfind("Error: mkdssp gave output for x.pdb that cannot be read: line 3: ", 0), 0u)
        << unreadable;
    EXPECT_EQ(unreadable.find(tmp), std::string::npos) << unreadable;

    // A residue number that is no number.
    EXPECT_EQ(dsspMessage(scene,
                          scene.fake("printf 'data_x\\nloop_\\n_atom_site.label_asym_id\\n_atom_site.label_seq_id\\n"
                                     "_atom_site.auth_asym_id\\n_atom_site.auth_seq_id\\nA 1 A 1\\nA x A 2\\n"
                                     "loop_\\n_dssp_struct_summary.label_asym_id\\n"
                                     "_dssp_struct_summary.label_seq_id\\n"
                                     "_dssp_struct_summary.secondary_structure\\nA 1 H\\nA x H\\n' > \"$5\"\n"),
                          text),
              "Error: mkdssp gave output for x.pdb that cannot be read: row 2 of _dssp_struct_summary: label_seq_id "
              "is \"x\", not a whole number");

    // The real mkdssp on C-alpha atoms alone: no residue it can assign.
    if (realMkdssp().empty())
        GTEST_SKIP() << "no mkdssp";
    std::string alphas;
    for (const std::string& line : splitLines(text))
        if (line.rfind("ATOM", 0) == 0 && line.substr(12, 4) == " CA ")
            alphas += line + "\n";
    EXPECT_EQ(dsspMessage(scene, realMkdssp(), alphas),
              "Error: mkdssp gave no secondary structure for x.pdb: its output assigns no residue of chain A "
              "(mkdssp needs the N, CA, C and O atoms of each residue)");
    EXPECT_TRUE(scene.tmpFiles().empty());
}

// 2XHE: chains A and B, with 49 helix and strand records. mkdssp sees the
// chosen chains' atoms alone: no other chain, no helix or sheet table (a
// large entry's own sheet table once made mkdssp stop at a key it met
// twice); with --ss auto, a chosen chain with records is handed along.
TEST(DsspLimits, MkdsspIsHandedTheChosenChainsAlone)
{
    const std::string mkdssp = realMkdssp();
    if (mkdssp.empty())
        GTEST_SKIP() << "no mkdssp";
    const Scene scene;
    const std::string text = readStructureText(kData + "2XHE.pdb.gz");
    // A wrapper that keeps a copy of what it is handed.
    const std::string wrapper =
        scene.fake("cp \"$4\" '" + scene.dir.path("handed.cif") + "'\nexec '" + mkdssp + "' \"$@\"\n");
    // The author chains of the atoms in the copy (its _atom_site loop).
    const auto handedChains = [&scene] {
        std::set<std::string> chains;
        std::size_t column = 0, columns = 0;
        for (const std::string& line : splitLines(readText(scene.dir.path("handed.cif")))) {
            if (line.rfind("_atom_site.", 0) == 0) {
                if (line.rfind("_atom_site.auth_asym_id", 0) == 0)
                    column = columns;
                ++columns;
            } else if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) {
                std::istringstream fields(line);
                std::string field;
                for (std::size_t i = 0; i <= column; ++i)
                    fields >> field;
                chains.insert(field);
            }
        }
        return chains;
    };
    const auto handedText = [&scene] { return readText(scene.dir.path("handed.cif")); };

    const EnvSetting tmp("TMPDIR", scene.dir.path("tmp"));
    DsspRun run;
    run.program = wrapper;
    const StructureRows rowsA = dsspRows(text, false, "2xhe.pdb", {"A"}, run);
    EXPECT_EQ(handedChains(), std::set<std::string>({"A"}));
    EXPECT_EQ(handedText().find("_struct_conf."), std::string::npos);
    EXPECT_EQ(handedText().find("_struct_sheet_range."), std::string::npos);
    EXPECT_TRUE(scene.tmpFiles().empty());

    // The same rows from the file of chain A's atoms alone, without records.
    std::string chainA;
    for (const std::string& line : splitLines(text))
        if (line.rfind("ATOM", 0) == 0 && line.size() > 21 && line[21] == 'A')
            chainA += line + "\n";
    const StructureRows aloneA = dsspRows(chainA, false, "2xhe.pdb", {"A"}, run);
    ASSERT_GT(rowsA.helices.size(), 5u);
    ASSERT_EQ(rowsA.helices.size(), aloneA.helices.size());
    ASSERT_EQ(rowsA.strands.size(), aloneA.strands.size());
    for (std::size_t i = 0; i < rowsA.helices.size(); ++i) {
        EXPECT_EQ(rowsA.helices[i].startSeq, aloneA.helices[i].startSeq);
        EXPECT_EQ(rowsA.helices[i].endSeq, aloneA.helices[i].endSeq);
    }
    for (std::size_t i = 0; i < rowsA.strands.size(); ++i) {
        EXPECT_EQ(rowsA.strands[i].startSeq, aloneA.strands[i].startSeq);
        EXPECT_EQ(rowsA.strands[i].endSeq, aloneA.strands[i].endSeq);
    }

    // A neighbour is handed along; its rows are not read.
    run.neighbours = {"B"};
    const StructureRows withB = dsspRows(text, false, "2xhe.pdb", {"A"}, run);
    EXPECT_EQ(handedChains(), std::set<std::string>({"A", "B"}));
    for (const HelixRow& helix : withB.helices)
        EXPECT_EQ(helix.startChain, "A");
    EXPECT_TRUE(scene.tmpFiles().empty());
}
