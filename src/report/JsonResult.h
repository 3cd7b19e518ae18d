// The JSON result as a document (resultJson writes it as text), and the
// names it and the HTML report give the kinds of input.
#pragma once

#include <nlohmann/json.hpp>

#include "sseval/Result.h"

namespace sseval {

// The whole result as resultJson writes it, its keys in their order.
nlohmann::ordered_json resultDocument(const RunResult& result);

const char* helixInputName(HelixInput input);
const char* stickInputName(StickInput input);

} // namespace sseval
