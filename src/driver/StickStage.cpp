#include "driver/Stages.h"

void runStickStage(RunState& state, std::ostream& /*out*/, std::ostream& err)
{
    // Stick files are not read yet: no stick series.
    err << "Warning: detected-stick input is not supported yet: " << state.stickArg << ".pdb"
        << std::endl;
}
