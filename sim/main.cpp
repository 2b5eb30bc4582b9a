// quillon-sim: runs the sandbox market until interrupted.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "ColonFields.h"
#include "FaultPlan.h"
#include "SandboxMarket.h"
#include "model/ItemList.h"
#include "os/FileSystem.h"

namespace {

using quillon::sim::Catalog;
using quillon::sim::colonFields;
using quillon::sim::FaultKind;
using quillon::sim::FaultPlan;
using quillon::sim::FaultRule;
using quillon::sim::MarketConfig;
using quillon::sim::SandboxCredential;

} // namespace

// Parses the options into a MarketConfig. It then either writes an item list and exits, or starts
// the market, prints its port and endpoints, and serves until SIGINT, SIGTERM or the --run-for
// alarm. Exit code 1 means the list file could not be written or the market could not start; 2
// means a bad rate, fault rule, credential or call limit.
int main(int argc, char** argv) {
    CLI::App app{"quillon-sim: the sandbox market. One loopback HTTP server plays the store and "
                 "item pages, the open-platform gateway (gw.sandbox.test), the picture hosts and "
                 "the configuration endpoint (cfg.sandbox.test/app2.xml), told apart by the Host "
                 "header. It prints its port and the endpoints file that sends every host to it, "
                 "then serves until Ctrl-C (or --run-for)."};

    // Starts from the defaults; each option overwrites only the field it names.
    MarketConfig config;
    int port = 0;
    // All zero by default, so a rate option left out adds no rule.
    double closeRate = 0, hangRate = 0, truncateRate = 0, errorRate = 0, garbageRate = 0,
           trickleRate = 0;
    std::string faultHost;
    std::vector<std::string> faultTexts;
    std::vector<std::string> credentialTexts;
    // Applies only when no --credential is given.
    int callLimit = 0;
    std::string endpointsFile;
    int runFor = 0;
    bool printLog = false;

    app.add_option("-p,--port", port, "Loopback port to listen on; 0 picks a free one")
        ->capture_default_str();
    app.add_option("-s,--seed", config.seed, "Seed of everything served: same seed, same bytes")
        ->capture_default_str();
    app.add_option("--stores", config.storeCount,
                   "Number of stores, shop1.sandbox.test ...; store i uses list template i % 3 "
                   "(普通, 旺铺, 店铺街)")
        ->capture_default_str();
    app.add_option("--items", config.itemsPerStore, "Items in every store")->capture_default_str();
    app.add_option("--per-page", config.itemsPerPage, "Items on one list page")
        ->capture_default_str();
    app.add_option("--categories", config.categoriesPerStore, "Categories of every store")
        ->capture_default_str();
    app.add_option("--page-padding", config.listPagePaddingBytes,
                   "Filler bytes around the item region of list pages (600000 makes big pages)")
        ->capture_default_str();
    app.add_option("--main-pictures", config.mainPicturesPerItem,
                   "Main pictures of every item (-1: from 1 to 5, varied)")
        ->capture_default_str();
    app.add_option("--prop-pictures", config.propPicturesPerItem,
                   "Property pictures of every item (-1: one per colour, varied)")
        ->capture_default_str();
    app.add_option("--latency", config.latencyMs, "Milliseconds added to every answer")
        ->capture_default_str();
    app.add_option("--connect-latency", config.connectLatencyMs,
                   "Milliseconds added to the first answer on each new connection, as a "
                   "handshake costs (paid once by a kept-alive connection)")
        ->capture_default_str();
    app.add_option("--idle-timeout", config.idleTimeoutMs,
                   "Milliseconds a kept-alive connection may wait for its next request")
        ->capture_default_str();
    app.add_option("--requests-per-connection", config.requestsPerConnection,
                   "Answers on one connection before it is closed (1: every connection closes "
                   "after its answer)")
        ->capture_default_str();
    app.add_option("--close-rate", closeRate,
                   "Share of requests whose connection is closed without a response");
    app.add_option("--hang-rate", hangRate,
                   "Share of requests accepted and never answered (held until --hang-cap)");
    app.add_option("--truncate-rate", truncateRate,
                   "Share of answers cut off after half of the body");
    app.add_option("--error-rate", errorRate, "Share of answers replaced by an HTTP 500 page");
    app.add_option("--garbage-rate", garbageRate, "Share of answers replaced by random bytes");
    app.add_option(
        "--trickle-rate", trickleRate,
        "Share of answers sent a few bytes at a time (--trickle-bytes, --trickle-delay)");
    app.add_option("--fault-host", faultHost,
                   "Limit the --*-rate options to this host (e.g. gw.sandbox.test)");
    app.add_option("--fault", faultTexts,
                   "A fault rule KIND:RATE[:HOST[:PATH-PREFIX]], KIND one of close, hang, "
                   "truncate, error500, garbage, trickle; or latency:RATE:MS[:HOST[:PATH-PREFIX]]. "
                   "Repeatable");
    app.add_option("--hang-cap", config.faults.hangCapMs,
                   "Milliseconds a hanging connection is held before it is closed")
        ->capture_default_str();
    app.add_option("--trickle-bytes", config.faults.trickleChunkBytes, "Bytes per trickled chunk")
        ->capture_default_str();
    app.add_option("--trickle-delay", config.faults.trickleDelayMs,
                   "Milliseconds between trickled chunks")
        ->capture_default_str();
    app.add_option("--credential", credentialTexts,
                   "An app credential KEY:SECRET[:CALL-LIMIT] known to the gateway and listed by "
                   "/app2.xml; repeatable; replaces the three default ones");
    app.add_option("--call-limit", callLimit,
                   "Calls each default credential may make before \"App Call Limited\" (0: no "
                   "limit)");
    // CLI11's ExistingFile check rejects a missing path during parsing.
    std::string credentialFile;
    app.add_option("--credential-file", credentialFile,
                   "Serve this file's bytes as /app2.xml instead of the credential list")
        ->check(CLI::ExistingFile);
    app.add_option("--threads", config.threads,
                   "Server threads (an idle kept-alive connection holds one)")
        ->capture_default_str();
    app.add_option("--log-capacity", config.logCapacity, "Newest requests kept for --print-log")
        ->capture_default_str();
    app.add_option("--endpoints-file", endpointsFile, "Also write the endpoints file to this path");
    app.add_option("--run-for", runFor, "Stop after this many seconds (0: run until Ctrl-C)")
        ->capture_default_str();
    app.add_flag("--print-log", printLog,
                 "Print every request served when stopping, each with the connection it came on "
                 "(conn N#K: the K-th request on connection N), and count the connections");
    std::string listFile;
    app.add_option("--write-list", listFile,
                   "Write every item of every store as an item list file (GBK, "
                   "name||id||price||address) to this path and exit without serving");
    // Returns from main on a parse error or after --help.
    CLI11_PARSE(app, argc, argv);

    // Writing the list needs no server: a Catalog built from the same config gives the items.
    // Fault and credential options are not used on this path.
    if (!listFile.empty()) {
        const Catalog catalog(config);
        std::vector<quillon::model::ItemEntry> rows;
        for (int store = 0; store < catalog.storeCount(); ++store) {
            for (int index = 0; index < catalog.itemsPerStore(); ++index) {
                const std::string id = catalog.itemId(store, index);
                // Each address is the item host's item.htm with the id, the same form the market
                // serves item pages under.
                rows.push_back({catalog.itemTitle(store, index), catalog.itemPrice(store, index),
                                "http://" + catalog.itemHost() + "/item.htm?id=" + id, id});
            }
        }
        // writeFileAtomically returns 0 on success, otherwise an error number that systemReason
        // turns into text.
        if (const int error = quillon::os::writeFileAtomically(
                listFile, quillon::model::ItemList::exportText(rows));
            error != 0) {
            std::cerr << "quillon-sim: " << listFile << ": " << quillon::os::systemReason(error)
                      << "\n";
            return 1;
        }
        std::cout << rows.size() << " items written to " << listFile << "\n";
        return 0;
    }

    // Each --*-rate option maps to one fault kind, so its rule can be built by the loop below.
    const std::pair<FaultKind, double> shares[] = {
        {FaultKind::Close, closeRate},       {FaultKind::Hang, hangRate},
        {FaultKind::Truncate, truncateRate}, {FaultKind::ServerError, errorRate},
        {FaultKind::Garbage, garbageRate},   {FaultKind::Trickle, trickleRate},
    };
    for (const auto& [kind, rate] : shares) {
        // Every rate is checked, zero ones included, before any --fault text is read. Only
        // positive rates add a rule: --close-rate 0.1 alone gives one Close rule at 0.1, limited
        // to --fault-host or with an empty host.
        if (rate < 0 || rate > 1) {
            std::cerr << "quillon-sim: a rate lies between 0 and 1\n";
            return 2;
        }
        if (rate > 0) {
            config.faults.rules.push_back(FaultRule{kind, rate, faultHost, "", 0});
        }
    }
    // --fault rules follow the rate rules in the list; parseRule fills problem when it rejects the
    // text.
    for (const std::string& text : faultTexts) {
        std::string problem;
        const std::optional<FaultRule> rule = FaultPlan::parseRule(text, problem);
        if (!rule) {
            std::cerr << "quillon-sim: --fault: " << problem << "\n";
            return 2;
        }
        config.faults.rules.push_back(*rule);
    }
    // Any --credential replaces the defaults entirely, and --call-limit is then ignored. Without
    // --credential, every default credential gets --call-limit.
    if (!credentialTexts.empty()) {
        config.credentials.clear();
        for (const std::string& text : credentialTexts) {
            // Split with a limit of 3: "k:s:10" gives "k", "s" and "10"; "k:s" gives two parts and
            // a call limit of 0.
            const auto parts = colonFields(text, 3);
            if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) {
                std::cerr << "quillon-sim: --credential needs KEY:SECRET[:CALL-LIMIT]\n";
                return 2;
            }
            SandboxCredential credential{parts[0], parts[1], 0};
            if (parts.size() == 3) {
                try {
                    // std::stoi throws on text that does not start with a number or lies outside
                    // the int range. A prefix such as "12x" is read as 12.
                    credential.callLimit = std::stoi(parts[2]);
                } catch (const std::exception&) {
                    std::cerr << "quillon-sim: bad call limit in \"" << text << "\"\n";
                    return 2;
                }
            }
            config.credentials.push_back(credential);
        }
    } else {
        for (SandboxCredential& credential : config.credentials) {
            credential.callLimit = callLimit;
        }
    }

    if (!credentialFile.empty()) {
        // Read in binary, so the file's bytes are served unchanged.
        std::ifstream in(credentialFile, std::ios::binary);
        config.credentialListBody.assign(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>());
    }

    // Signals are taken by this thread alone: block them before any server
    // thread exists, so every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // --run-for ends through an alarm, received like the other two.
    sigaddset(&signals, SIGALRM);
    // Only this thread is blocked now; the server threads created by start inherit the mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    quillon::sim::SandboxMarket market;
    std::string error;
    if (!market.start(config, port, &error)) {
        std::cerr << "quillon-sim: " << error << "\n";
        return 1;
    }
    // Flushed at once because the thread next blocks in sigwait, and whoever reads the output
    // needs the port now.
    std::cout << "port: " << market.port() << "\n"
              << "seed: " << config.seed << "\n"
              << "endpoints file:\n"
              << market.endpointsIni() << std::flush;
    // A write failure only warns; the market keeps serving.
    if (!endpointsFile.empty()) {
        std::ofstream out(endpointsFile, std::ios::binary);
        out << market.endpointsIni();
        if (!out) {
            std::cerr << "quillon-sim: cannot write " << endpointsFile << "\n";
        }
    }

    // alarm raises SIGALRM after runFor seconds; because it is blocked, sigwait takes it instead
    // of it ending the process.
    if (runFor > 0)
        ::alarm(static_cast<unsigned>(runFor));
    int received = 0;
    // Blocks until any of the three signals; which one arrived is not used.
    sigwait(&signals, &received);
    // Stopping first makes the log final; the log and counts stay readable after stop.
    market.stop();

    if (printLog) {
        for (const auto& entry : market.requestLog()) {
            std::cout << entry.number << " conn " << entry.connection << "#" << entry.onConnection
                      << " " << entry.method << " http://" << entry.host << entry.target << " -> "
                      << entry.status << (entry.fault.empty() ? "" : " [" + entry.fault + "]")
                      << "\n";
        }
    }
    std::cout << "requests served: " << market.requestCount()
              << ", connections: " << market.connectionCount() << "\n";
    return 0;
}
