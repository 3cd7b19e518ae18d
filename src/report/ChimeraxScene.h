// The ChimeraX scene's file names (the writers are in sseval/Outputs.h).
#pragma once

#include <string>

namespace sseval {

// The BILD file beside a script: its name with ".cxc" replaced by (or
// followed by) ".bild".
std::string bildPathFor(const std::string& scriptPath);

} // namespace sseval
