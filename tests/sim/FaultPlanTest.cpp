// The sandbox's fault rules as --fault writes them.
#include "sim/FaultPlan.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quillon::sim {
namespace {

TEST(FaultPlan, ParsesRulesAsTheCommandLineWritesThem) {
    struct Case {
        const char* text;
        FaultKind kind;
        double rate;
        int delayMs;
        const char* host;
        const char* pathPrefix;
    } const cases[] = {
        {"close:0.5", FaultKind::Close, 0.5, 0, "", ""},
        {"hang:1:gw.sandbox.test", FaultKind::Hang, 1.0, 0, "gw.sandbox.test", ""},
        {"truncate:0:img.sandbox.test:/bao/", FaultKind::Truncate, 0.0, 0, "img.sandbox.test",
         "/bao/"},
        // The path is the last field: its own colons stay in it.
        {"garbage:0.25:h.test:/a:b", FaultKind::Garbage, 0.25, 0, "h.test", "/a:b"},
        {"latency:0.1:300", FaultKind::Latency, 0.1, 300, "", ""},
        {"latency:1:20:gw.sandbox.test:/router/", FaultKind::Latency, 1.0, 20, "gw.sandbox.test",
         "/router/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        const std::optional<FaultRule> rule = FaultPlan::parseRule(c.text, problem);
        ASSERT_TRUE(rule.has_value()) << problem;
        EXPECT_EQ(rule->kind, c.kind);
        EXPECT_DOUBLE_EQ(rule->rate, c.rate);
        EXPECT_EQ(rule->delayMs, c.delayMs);
        EXPECT_EQ(rule->host, c.host);
        EXPECT_EQ(rule->pathPrefix, c.pathPrefix);
    }
}

TEST(FaultPlan, RefusesMalformedRulesSayingWhy) {
    struct Case {
        const char* text;
        const char* problem; // the start of what is said
    } const cases[] = {
        {"", "expected KIND:RATE"},
        {"close", "expected KIND:RATE"},
        {"explode:0.5", "expected KIND:RATE"},
        {"latency:0.5", "latency needs"},
        {"close:half", "bad number"},
        {"close:0.5x", "bad number"},
        {"latency:0.5:20ms", "bad number"},
        {"close:1.5", "a rate lies between 0 and 1"},
        {"close:-0.1", "a rate lies between 0 and 1"},
        {"close:nan", "a rate lies between 0 and 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        EXPECT_FALSE(FaultPlan::parseRule(c.text, problem).has_value());
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
}

TEST(FaultPlan, EveryKindNameReadsBack) {
    for (const char* name :
         {"latency", "close", "hang", "truncate", "error500", "garbage", "trickle"}) {
        const std::optional<FaultKind> kind = FaultPlan::kindFromName(name);
        ASSERT_TRUE(kind.has_value()) << name;
        EXPECT_EQ(FaultPlan::kindName(*kind), name);
    }
}

} // namespace
} // namespace quillon::sim
