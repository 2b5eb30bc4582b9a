#pragma once

namespace quillon::os {

// Hands heap memory that is free again back to the system, so that the
// idle program stays small after a large run. Does nothing where the
// allocator offers no such call. Any thread.
void trimMemory();

} // namespace quillon::os
