// The endpoints file: any file loads or is refused with a reason, and every
// rule it gives can be looked up.
#include "FuzzSupport.h"

#include "net/Endpoints.h"

using quillon::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = quillon::fuzz::scratchPath("endpoints.ini");
    quillon::fuzz::writeScratch(path, std::string_view(reinterpret_cast<const char*>(data), size));
    std::string error;
    const std::optional<quillon::net::Endpoints> endpoints =
        quillon::net::Endpoints::loadFile(path, &error);
    if (!endpoints) {
        check(!error.empty(), "a refused file says why");
        return 0;
    }
    for (const quillon::net::ConnectRule& rule : endpoints->connectTo) {
        const quillon::net::ConnectRule* found = endpoints->connectRuleFor(rule.host, rule.port);
        check(found != nullptr, "every rule applies to its own host");
    }
    return 0;
}
