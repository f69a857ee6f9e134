#pragma once

#include "ResponseReport.h"

namespace cli {

// Opens brimvale-xf-response.so (found as FindBesideProgram finds it) and returns its
// entry point. The object stays loaded until the program ends. Throws RunError with the
// loader's message when it cannot be opened.
ReportResponseFunction LoadResponseReport();

}  // namespace cli
