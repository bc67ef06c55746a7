// The crash paths are filled once per process, so every test of a program
// names the same writable folders through these.
#pragma once

#include "crash/paths.h"
#include "support/temp_dir.h"

namespace crash::testing {

inline const testing_support::TempDir& crash_root() {
    static const testing_support::TempDir dir;
    return dir;
}

// <root>/roaming/<identifier>/settings.json and <root>/local/<identifier>/crashes.
inline void init_test_crash_paths() {
    init_crash_paths(crash_root() / "roaming", "com.brackenwolde.purrlocke", crash_root() / "local");
}

}  // namespace crash::testing
