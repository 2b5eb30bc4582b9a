/*
 * Implements the add and demo commands of quillon-cli. Each builds an item list, feeds addresses
 * to an AddToList adder under a fixed collect mode, and waits for the adder's store readers before
 * it counts the rows. runAdd works on an existing list file: it counts new rows as the growth over
 * the count taken before the add, and writes the file back only when rows were added. runDemo
 * needs the sandbox market. It adds up to three of the sandbox's stores in store mode through
 * addAll, writes the list, then hands it to copyList for the data file and pictures.
 */
#include "AddCommand.h"

#include <atomic>
#include <cstdio>

#include "CliSession.h"
#include "CopyCommand.h"
#include "acquisition/AddToList.h"
#include "model/ItemList.h"
#include "os/FileSystem.h"
#include "sim/SandboxMarket.h"
#include "text/LocalTime.h"
#include "text/TextCodec.h"

namespace quillon::cli {
namespace {

// Maps the mode word to a collect mode. The match is exact, so any other word, including "Single",
// gives None, which runAdd reports as a usage error.
acquisition::CollectMode modeNamed(const std::string& name) {
    if (name == "single")
        return acquisition::CollectMode::Single;
    if (name == "category")
        return acquisition::CollectMode::Category;
    if (name == "store")
        return acquisition::CollectMode::Store;
    return acquisition::CollectMode::None;
}

// Runs add-to-list for each address in turn and waits for its readers.
void addAll(CliSession& session, model::ItemList& list, acquisition::CollectMode mode,
            const std::vector<std::string>& addresses) {
    // The adder reads the mode through an atomic; this one is const, so the mode stays the same
    // for every address of the call.
    const std::atomic<acquisition::CollectMode> current{mode};
    acquisition::AddToList adder(list, session.log(), current, session.endpoints());
    for (const std::string& address : addresses) {
        adder.add(address);
        // Each address's readers are waited for before the next address is added.
        adder.waitForReaders();
    }
}

} // namespace

int runAdd(CliSession& session, const std::string& mode, const std::string& address,
           const std::string& listFile) {
    const acquisition::CollectMode collectMode = modeNamed(mode);
    if (collectMode == acquisition::CollectMode::None) {
        printError("quillon-cli: add takes single, category or store, not " + mode);
        return kExitUsage;
    }
    model::ItemList list;
    std::string reason;
    // A missing list file starts an empty list. An existing one that fails to import ends the
    // command before anything is fetched, so its content is never replaced.
    if (os::exists(listFile) && !list.importFromFile(listFile, &reason)) {
        printError("quillon-cli: " + text::gbkToUtf8(reason) + ": " + listFile);
        return kExitUsage;
    }
    // Added rows are the growth of rowCount, so rows the file already held are not counted; e.g.
    // 10 rows before and 14 after reports 4 added.
    const int before = list.rowCount();
    acquisition::AddOutcome outcome = acquisition::AddOutcome::Nothing;
    {
        // The block ends the adder's life, after its readers are waited for, before the rows are
        // counted.
        const std::atomic<acquisition::CollectMode> current{collectMode};
        acquisition::AddToList adder(list, session.log(), current, session.endpoints());
        // The terminal speaks UTF-8; the system's texts are GBK.
        outcome = adder.add(text::utf8ToGbk(address));
        adder.waitForReaders();
    }
    const int added = list.rowCount() - before;
    // Both no-item exits return before the export below, so the list file is left as it was.
    if (outcome == acquisition::AddOutcome::Refused) {
        printError("quillon-cli: the address was refused, nothing added: " + address);
        return kExitNoItem;
    }
    if (added == 0) {
        printError("quillon-cli: no item found at " + address);
        return kExitNoItem;
    }

    std::string error;
    // Only now, with at least one new row, is the list file rewritten, holding its earlier rows
    // and the new ones.
    if (!list.exportToFile(listFile, &error)) {
        printError("quillon-cli: the list file was not written: " + text::gbkToUtf8(error));
        return kExitDataFileFailed;
    }
    printOut(std::to_string(added) + " items added, " + std::to_string(list.rowCount()) + " in " +
             listFile);
    return kExitOk;
}

int runDemo(CliSession& session, const std::string& folder) {
    sim::SandboxMarket* market = session.sandbox();
    if (market == nullptr) {
        printError("quillon-cli: the demo needs the sandbox market");
        return kExitUsage;
    }
    // With no folder given, a new folder named quillon-demo- plus the Unix time in seconds is made
    // in the current folder.
    const std::string dir =
        folder.empty()
            ? os::joinPath(os::currentFolder(),
                           "quillon-demo-" + text::unixStampText(text::StampUnit::Seconds))
            : folder;
    if (const int error = os::createFolders(dir); error != 0) {
        printError("quillon-cli: cannot create " + dir + ": " + os::systemReason(error));
        return kExitUsage;
    }

    // One store of each list-page layout: stores 1, 2 and 3 of the sandbox.
    const sim::Catalog& catalog = market->catalog();
    std::vector<std::string> stores;
    // Takes at most three stores, fewer when the sandbox catalog holds fewer.
    for (int store = 0; store < std::min(3, catalog.storeCount()); ++store) {
        stores.push_back("http://" + catalog.storeHost(store) + "/");
    }
    model::ItemList list;
    addAll(session, list, acquisition::CollectMode::Store, stores);
    if (list.rowCount() == 0) {
        printError("quillon-cli: the sandbox stores gave no item");
        return kExitDataFileFailed;
    }
    std::string listError;
    list.exportToFile(dir + "/list.txt", &listError);

    const std::string savePath = dir + "/items.csv";
    // The demo's exit status is the one copyList returns.
    const int status = copyList(session, list, savePath);
    printOut("list: " + dir + "/list.txt\ndata file: " + savePath + "\npictures: " + dir +
             "/items/");
    return status;
}

} // namespace quillon::cli
