#pragma once

#include <string>

namespace quillon::cli {

// quillon-cli export: writes the data file `outCsv` in the layout
// `assistantVersion` from the journal of the data file `fromCsv`, finished
// or not, without the network; the main and property pictures that its rows
// name are linked (or copied) into the picture folder of `outCsv` when that
// differs. Returns the exit status.
int runExport(const std::string& fromCsv, int assistantVersion, const std::string& outCsv);

} // namespace quillon::cli
