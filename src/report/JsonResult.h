// Names the JSON result and the HTML report give the kinds of input.
#pragma once

#include "sseval/Result.h"

namespace sseval {

const char* helixInputName(HelixInput input);
const char* stickInputName(StickInput input);

} // namespace sseval
