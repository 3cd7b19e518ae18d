// The sseval library in one include: ask for an evaluation (Request.h, its
// options from the option table in Options.h), evaluate a detector's helices
// and strands against a true structure (Evaluate.h), read the result
// (Result.h, Summary.h) and write its outputs (Outputs.h).
#pragma once

#include "sseval/Evaluate.h"
#include "sseval/Failure.h"
#include "sseval/Options.h"
#include "sseval/Outputs.h"
#include "sseval/Request.h"
#include "sseval/Result.h"
#include "sseval/Sink.h"
#include "sseval/Summary.h"
