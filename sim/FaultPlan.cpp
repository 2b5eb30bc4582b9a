/*
 * Decides, for each request, a delay and at most one fault, and translates fault kinds to and from
 * their --fault names. decide hashes host, path and key into one of the counter slots, takes that
 * slot's next occurrence number, and rolls each matching rule with a generator seeded by the
 * plan's seed, the rule's index, the hash and the occurrence. The counters are relaxed atomics, so
 * concurrent calls only need each slot's increments to be distinct. parseRule and the name lookups
 * are static and share only the name table.
 */
#include "FaultPlan.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ColonFields.h"
#include "SeedRandom.h"

namespace quillon::sim {

namespace {

// Both kindName and kindFromName search this one table, so a new kind needs a row here and a
// matching array size.
constexpr std::array<std::pair<FaultKind, std::string_view>, 7> kNames = {{
    {FaultKind::Latency, "latency"},
    {FaultKind::Close, "close"},
    {FaultKind::Hang, "hang"},
    {FaultKind::Truncate, "truncate"},
    {FaultKind::ServerError, "error500"},
    {FaultKind::Garbage, "garbage"},
    {FaultKind::Trickle, "trickle"},
}};

} // namespace

FaultPlan::FaultPlan(std::uint64_t seed, FaultConfig config, int latencyMs)
    : m_seed(seed), m_config(std::move(config)), m_latencyMs(latencyMs) {}

FaultDecision FaultPlan::decide(std::string_view host, std::string_view path,
                                std::string_view key) {
    FaultDecision decision;
    // The market-wide latency applies to every request, even when no rules are configured.
    decision.delayMs = m_latencyMs;
    if (m_config.rules.empty()) {
        return decision;
    }
    // The hashes are combined in a fixed order (host, path, key), so swapping two of these texts
    // gives a different key.
    std::uint64_t keyHash = SeedRandom::textKey(host);
    keyHash = keyHash * 31 + SeedRandom::textKey(path);
    keyHash = keyHash * 31 + SeedRandom::textKey(key);
    // fetch_add returns the old value: the first request with a key rolls as occurrence 0 and its
    // retry as 1. Keys that land on the same slot share one counter.
    const std::uint32_t occurrence =
        m_occurrences[keyHash % m_occurrences.size()].fetch_add(1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < m_config.rules.size(); ++i) {
        const FaultRule& rule = m_config.rules[i];
        if ((!rule.host.empty() && rule.host != host) ||
            (!rule.pathPrefix.empty() && !path.starts_with(rule.pathPrefix))) {
            continue;
        }
        // Seeding with the rule index i makes each rule roll independently for the same request.
        SeedRandom roll(m_seed, SeedTag::Fault, {i, keyHash, occurrence});
        if (!roll.chance(rule.rate)) {
            continue;
        }
        // With rules latency 1.0 at 100 ms, close 1.0 and hang 1.0 and a base of 0, the result is
        // a 100 ms delay and Close. The hang rule still rolls but cannot replace the first fault.
        if (rule.kind == FaultKind::Latency) {
            decision.delayMs += rule.delayMs;
        } else if (!decision.fault) {
            decision.fault = rule.kind;
        }
    }
    return decision;
}

std::string_view FaultPlan::kindName(FaultKind kind) {
    for (const auto& [k, name] : kNames) {
        if (k == kind) {
            return name;
        }
    }
    // Returned for a kind that has no row in the table.
    return "?";
}

std::optional<FaultKind> FaultPlan::kindFromName(std::string_view name) {
    for (const auto& [k, known] : kNames) {
        if (known == name) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<FaultRule> FaultPlan::parseRule(const std::string& text, std::string& problem) {
    // Splitting at most two fields is enough to read the kind, which decides how many fields the
    // real split below allows.
    const std::optional<FaultKind> kind = kindFromName(colonFields(text, 2)[0]);
    // The path is the last field and keeps its own colons; latency has one
    // field more.
    const std::vector<std::string> parts = colonFields(text, kind == FaultKind::Latency ? 5 : 4);
    // Fewer than two parts means the rate field is missing.
    if (!kind || parts.size() < 2) {
        problem = "expected KIND:RATE[:HOST[:PATH]], got \"" + text + "\"";
        return std::nullopt;
    }
    FaultRule rule;
    rule.kind = *kind;
    // Index of the optional host field: 2 normally, 3 once latency's MS field is taken.
    std::size_t next = 2;
    try {
        std::size_t used = 0;
        // stod accepts a numeric prefix, so "0.5x" parses as 0.5 with used 3 of 4. The size check
        // rejects it through the same catch that handles stod's own exceptions.
        rule.rate = std::stod(parts[1], &used);
        bool whole = used == parts[1].size();
        if (rule.kind == FaultKind::Latency) {
            if (parts.size() < 3) {
                problem = "latency needs latency:RATE:MS[:HOST[:PATH]]";
                return std::nullopt;
            }
            rule.delayMs = std::stoi(parts[2], &used);
            whole = whole && used == parts[2].size();
            next = 3;
        }
        if (!whole) {
            throw std::invalid_argument(text);
        }
    } catch (const std::exception&) {
        problem = "bad number in \"" + text + "\"";
        return std::nullopt;
    }
    // Written so that "nan" fails too.
    if (!(rule.rate >= 0 && rule.rate <= 1)) {
        problem = "a rate lies between 0 and 1";
        return std::nullopt;
    }
    // Host and path are optional. When they are absent, the rule's fields stay empty, which the
    // matching in decide treats as any host or any path.
    if (parts.size() > next) {
        rule.host = parts[next];
    }
    if (parts.size() > next + 1) {
        rule.pathPrefix = parts[next + 1];
    }
    return rule;
}

} // namespace quillon::sim
