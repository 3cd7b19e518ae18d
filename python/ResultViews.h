// sseval.Result and its typed views: a run's result kept in C++ as evaluate
// returned it, read from Python through classes whose attributes are the
// JSON document's keys in snake_case (elements, traces, summary, map
// figures), the axes as numpy views of the result's own points, and
// to_dict(), the document as json.loads reads it.
#pragma once

#include <pybind11/pybind11.h>

#include "sseval/Result.h"

namespace sseval_python {

// The Result of a run; made without the GIL (nothing of Python is touched).
struct ResultHolder;
std::shared_ptr<ResultHolder> holdResult(sseval::RunResult result);

// The sseval.Result object of a held result (with the GIL).
pybind11::object resultObject(std::shared_ptr<ResultHolder> held);

// Binds Result and the view classes into the module.
void bindResultViews(pybind11::module_& m);

// Every view class, its attributes and their Python types, for the stub:
// [(class, doc, [(attribute, type, doc)])].
pybind11::list viewTable();

} // namespace sseval_python
