#include "driver/Stages.h"

int runMatchingStage(RunState& /*state*/, std::ostream& /*out*/, std::ostream& /*err*/)
{
    // Matching and report are not built yet: the run ends here.
    return 0;
}
