#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace quillon::os {

// Starts body(number) on a thread of its own for number 1..count, appending
// each thread to `threads`. A thread the system cannot give (too many
// threads, no memory) is left out instead of thrown: the return value says
// how many started, and the caller counts only those. Any thread.
int startThreads(std::vector<std::thread>& threads, int count,
                 const std::function<void(int number)>& body);

} // namespace quillon::os
