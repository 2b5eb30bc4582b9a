#include "os/Threads.h"

#include <system_error>

namespace quillon::os {

int startThreads(std::vector<std::thread>& threads, int count,
                 const std::function<void(int number)>& body) {
    int started = 0;
    for (int number = 1; number <= count; ++number) {
        try {
            threads.emplace_back(body, number);
            ++started;
        } catch (const std::system_error&) {
            // Left out; the caller learns it from the count.
        }
    }
    return started;
}

} // namespace quillon::os
