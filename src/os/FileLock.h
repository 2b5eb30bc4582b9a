#pragma once

namespace quillon::os {

enum class LockResult { Taken, HeldElsewhere, Failed };

// Takes the exclusive advisory lock of an open file without waiting. The
// lock belongs to the open file, not the process: a second open in this
// process is refused as another process would be. `error` is the system's
// code when it failed.
LockResult lockExclusively(int descriptor, int& error);

} // namespace quillon::os
