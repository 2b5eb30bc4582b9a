#include "os/MemoryTrim.h"

// Any C library header defines __GLIBC__ for the test below.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillon::os {

void trimMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace quillon::os
