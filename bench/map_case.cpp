// Writes the synthetic map case of map_bench into a folder, for runs of the
// command-line tool (bench/map_run.sh measures them):
//   map_case DIR [SIZE [RODS]]
// SIZE is the grid size along each axis (256 by default); RODS the number of
// rods (by default 150 for 256^3 and as many more as keep that density).
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "MapCase.h"

using namespace sseval;

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: " << argv[0] << " DIR [SIZE [RODS]]" << std::endl;
        return 2;
    }
    map_case::Options options;
    options.size = argc > 2 ? std::atoi(argv[2]) : 256;
    if (options.size < 64 || options.size >= MRC::MAXLEN) {
        std::cerr << "SIZE must lie in 64 .. " << MRC::MAXLEN - 1 << std::endl;
        return 2;
    }
    options.rods = argc > 3 ? std::atoi(argv[3]) : map_case::rodsForSize(options.size);
    if (options.rods < 1) {
        std::cerr << "RODS must be at least 1" << std::endl;
        return 2;
    }
    try {
        const map_case::Summary s =
            map_case::writeCase(argv[1], SSEVAL_EXAMPLES_DIR "/3mht/3mht.pdb", options);
        std::cout << "map      " << s.paths.mapPath() << " (" << s.size << "^3, origin "
                  << s.origin.x << " " << s.origin.y << " " << s.origin.z << ")\n"
                  << "rods     " << s.helixRods + s.scatteredRods << " (" << s.helixRods
                  << " along true helices, " << s.scatteredRods << " scattered)\n"
                  << "voxels   " << s.voxelsAboveHalf << " above half the maximum " << s.dmax << "\n"
                  << "run      sseval " << s.paths.trueArg() << " " << s.paths.helixArg()
                  << " Empty " << s.paths.reportPath() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "map_case: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
