/*
 * Adapts SandboxMarket to the start-up routine's starter type: the returned function starts the
 * captured market on a free loopback port and returns its endpoints, or nullopt with the reason
 * left in error.
 */
#include "SandboxStarter.h"

#include <utility>

#include "SandboxMarket.h"

namespace quillon::sim {

app::SandboxStarter sandboxStarter(SandboxMarket& market, MarketConfig config) {
    return
        [&market, config = std::move(config)](std::string& error) -> std::optional<net::Endpoints> {
            if (!market.start(config, 0, &error))
                return std::nullopt;
            return market.endpoints();
        };
}

} // namespace quillon::sim
