#include "driver/Stages.h"

void readHelixMap(RunState& state, std::ostream& /*out*/, std::ostream& err)
{
    err << "Warning: density-map input is not supported yet: " << state.helixArg << ".mrc"
        << std::endl;
}

void traceHelixMap(RunState& /*state*/, std::ostream& /*out*/, std::ostream& /*err*/)
{
}
