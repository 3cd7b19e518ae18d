#include "driver/Stages.h"

void runTrueStructureStage(RunState& state, std::ostream& /*out*/, std::ostream& /*err*/)
{
    // The true structure is not read yet: no true helix.
    state.nHelix = 0;
}
