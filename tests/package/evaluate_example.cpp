// Evaluates a bundled example through the installed library and prints its
// comparison report, then the failure of a structure that is not there.
#include <iostream>
#include <string>
#include <utility>

#include <sseval/sseval.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: evaluate_example EXAMPLE_FOLDER (holding 3mht.pdb, helix1.pdb ..., sticks.pdb)\n";
        return 2;
    }
    const std::string folder = argv[1];
    // A request, its options given as the command line gives them.
    sseval::EvaluationRequest request;
    sseval::takeOptions(request, {{sseval::findOption("--ss"), "records"}, {sseval::findOption("--gate"), "9"}});
    request.inputs.trueStructure = folder + "/3mht";
    request.inputs.detectedHelices = folder + "/helix1";
    request.inputs.detectedSticks = folder + "/sticks";
    sseval::SilentSink quiet;
    const sseval::RunResult result = sseval::evaluate(std::move(request), quiet); // a request can hold a whole map: moved in
    std::cout << sseval::reportText(result);
    std::cout << result.elements.size() << " true elements, " << result.detections.size() << " detections, "
              << result.summary.helix.matched << " helices matched\n";

    sseval::EvaluationInputs missing;
    missing.trueStructure = folder + "/absent";
    try {
        sseval::evaluate(std::move(missing));
    } catch (const sseval::Failure& failure) {
        std::cout << "status " << failure.status() << ": " << failure.message() << "\n";
    }
    return 0;
}
