// The start-up routine: where the endpoints come from, which settings file is
// used, and the credential step against the sandbox market.
#include "app/Startup.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "TestFiles.h"
#include "api/CredentialList.h"
#include "model/Settings.h"
#include "model/SettingsFile.h"
#include "sim/SandboxMarket.h"
#include "sim/SandboxStarter.h"

namespace quillon::app {
namespace {

using support::TempFolder;
using support::writeFile;

// A starter that answers without a market: `gateway` as the endpoints, or a
// failure with `why` when it is empty.
SandboxStarter fakeSandbox(std::string gateway, std::string why = {}) {
    return [gateway, why](std::string& error) -> std::optional<net::Endpoints> {
        if (gateway.empty()) {
            error = why;
            return std::nullopt;
        }
        net::Endpoints endpoints;
        endpoints.gateway = gateway;
        return endpoints;
    };
}

TEST(Startup, EndpointsComeFromTheSandboxTheFileOrTheBuild) {
    TempFolder folder;
    const std::string good = folder.file("good.ini");
    writeFile(good, "[ENDPOINTS]\r\ngateway=gw.file.test\r\n");
    const std::string broken = folder.file("broken.ini");
    writeFile(broken, "[CONNECT_TO]\r\n*=nowhere\r\n");
    const std::string missing = folder.file("missing.ini");

    struct Case {
        const char* name;
        std::string endpointsFile;
        SandboxStarter sandbox;
        std::string gateway; // empty: start-up fails
        std::string error;   // the start of the reason
    } const cases[] = {
        {"build defaults", "", {}, net::Endpoints{}.gateway, ""},
        {"the file", good, {}, "gw.file.test", ""},
        // The sandbox wins: the endpoints file, even a broken one, is not read.
        {"sandbox over a file", broken, fakeSandbox("gw.sandbox.test"), "gw.sandbox.test", ""},
        {"sandbox fails", good, fakeSandbox("", "port in use"), "",
         "the sandbox market did not start: "},
        {"broken file", broken, {}, "", "endpoints file " + broken + ": "},
        {"missing file", missing, {}, "", "endpoints file " + missing + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Startup> startup =
            Startup::prepare({.endpointsFile = c.endpointsFile, .sandbox = c.sandbox}, error);
        if (c.gateway.empty()) {
            EXPECT_FALSE(startup.has_value());
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_GT(error.size(), c.error.size()) << "the reason is given";
        } else {
            ASSERT_TRUE(startup.has_value()) << error;
            EXPECT_EQ(startup->endpoints.gateway, c.gateway);
        }
    }
}

TEST(Startup, SettingsComeFromTheNamedFileOrThePrograms) {
    TempFolder folder;
    const std::string options = folder.file("options.ini");
    writeFile(options, "[PR_INFO]\r\np_type=\xD5\xE6\r\nprice=120\r\n"); // 真
    std::string error;

    const std::optional<Startup> named = Startup::prepare({.optionsFile = options}, error);
    ASSERT_TRUE(named.has_value()) << error;
    EXPECT_EQ(named->optionsFile, options);
    model::Settings settings;
    named->loadSettings(settings);
    EXPECT_TRUE(settings.values().priceAdjust);
    EXPECT_EQ(settings.values().pricePercent, "120");

    const std::optional<Startup> unnamed = Startup::prepare({}, error);
    ASSERT_TRUE(unnamed.has_value()) << error;
    EXPECT_EQ(unnamed->optionsFile, model::optionsFilePath());
}

TEST(Startup, LoadsTheCredentialsOfTheSandboxItStarted) {
    sim::SandboxMarket market;
    std::string error;
    const std::optional<Startup> startup =
        Startup::prepare({.sandbox = sim::sandboxStarter(market)}, error);
    ASSERT_TRUE(startup.has_value()) << error;
    EXPECT_TRUE(market.running());

    api::CredentialList credentials;
    ASSERT_TRUE(startup->loadCredentials(credentials));
    EXPECT_GT(credentials.size(), 0);

    // Without the market nothing answers, and the program must not go on.
    market.stop();
    api::CredentialList none;
    EXPECT_FALSE(startup->loadCredentials(none));
    EXPECT_EQ(none.size(), 0);
}

} // namespace
} // namespace quillon::app
