#pragma once
#include <cstdint>

namespace bench {

// Raises this process's open-file limit to at least `wanted` descriptors,
// lifting the hard limit too when the process may (root), never beyond the
// system's per-process ceiling. Returns the soft limit now in force.
int64_t raiseOpenFileLimit(int64_t wanted);

} // namespace bench
