#pragma once

#include <string>

namespace quillon::cli {

class CliSession;

// The exit status of add when the address is refused or gives no item.
inline constexpr int kExitNoItem = 5;

// quillon-cli add: reads an item, a category or a whole store by its address
// (mode "single", "category" or "store"), waits for every store reader, and
// writes the list file: the rows already in it, then the new ones. Returns
// the exit status: kExitNoItem, with the list file left as it was, when the
// address is refused or no item was added.
int runAdd(CliSession& session, const std::string& mode, const std::string& address,
           const std::string& listFile);

// quillon-cli demo: on the sandbox market, adds one store of each list-page
// layout, copies every item and writes the data file and its pictures under
// `folder` (a new folder in the current one when empty).
int runDemo(CliSession& session, const std::string& folder);

} // namespace quillon::cli
