#pragma once

#include <string>

namespace quillon::model {
class ItemList;
}

namespace quillon::cli {

class CliSession;

// quillon-cli copy: imports the list file, copies every item with five
// workers, writes the data file with its picture folder and prints the
// summary lines. With `resume`, continues the unfinished run of the same
// data file from its journal. Returns the exit status.
int runCopy(CliSession& session, const std::string& listFile, const std::string& outCsv,
            bool resume = false);

// Copies the items of `list` into the data file `savePath` (its folder is
// created when missing), keeping each finished item in the run journal, and
// prints the summary lines. Returns the exit status.
int copyList(CliSession& session, model::ItemList& list, const std::string& savePath,
             bool resume = false);

} // namespace quillon::cli
