#pragma once

#include "MarketConfig.h"
#include "app/Startup.h"

namespace quillon::sim {

class SandboxMarket;

// The start-up routine's sandbox step for an executable that offers
// --sandbox: starts `market` on a free loopback port with `config` and gives
// the endpoints that reach it. `market` is the executable's and must outlive
// every use of those endpoints.
app::SandboxStarter sandboxStarter(SandboxMarket& market, MarketConfig config = {});

} // namespace quillon::sim
