// Writes the large point-file case of run_bench into a folder, for runs of
// the command-line tool (bench/whole_run.sh times them):
//   large_case DIR
// The case is the same, byte for byte, every time (LargeCase.h).
#include <exception>
#include <iostream>

#include "LargeCase.h"

using namespace sseval;

// The exit status tells a calling script what happened: 0 when the case was written, 1 when
// writing it threw, 2 when the command line was wrong.
int main(int argc, char** argv)
{
    // argc counts the program name too, so 2 means exactly one folder; a missing or an extra
    // argument ends here before anything is written.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " DIR" << std::endl;
        return 2;
    }
    try {
        // The summary is printed only once writeCase has returned, so a case that throws leaves
        // standard output empty. p refers into s and is valid only as long as s is.
        const large_case::Summary s = large_case::writeCase(argv[1]);
        const large_case::Paths& p = s.paths;
        // Detected counts are not stored but derived here: with 40 true helices and 3 missing, 37
        // are reported as detected. Sticks work the other way round, the false traces being taken
        // off the pieces written.
        std::cout << "structure " << p.trueArg() << ".pdb: " << s.residues << " residues, " << s.atoms
                  << " atoms, " << s.helices << " helices, " << s.strands << " strands in " << s.sheets
                  << " sheets\n"
                  << "helices   " << s.helixFiles << " point files, " << s.helixPoints
                  << " points: " << s.helices - s.missingHelices << " true helices detected ("
                  << s.shiftedHelices << " shifted, " << s.cutHelices << " cut short, " << s.longerHelices
                  << " longer, " << s.reversedHelices << " backwards, " << s.bentHelices << " bent, "
                  << s.splitHelices << " of them in two pieces), " << s.falseHelices << " false traces, "
                  << s.missingHelices << " true helices missing\n"
                  << "sticks    " << p.stickArg() << ".pdb: " << s.stickPieces << " pieces, " << s.stickPoints
                  << " points: " << s.stickPieces - s.falseStrands << " true strands detected, "
                  << s.falseStrands << " false traces, " << s.missingStrands << " true strands missing\n"
                  << "run       sseval " << p.trueArg() << " " << p.helixArg() << " " << p.stickArg() << " "
                  << p.reportPath() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "large_case: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
