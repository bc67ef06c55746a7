// The program's data used to live under a former identifier. On a start
// where the current data folder holds none of the data files yet, the
// former folder beside it is copied in; the former folder is only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace legacy {

inline constexpr std::string_view kCurrentIdentifier = "com.brackenwolde.purrlocke";
inline constexpr std::string_view kFormerIdentifier = "com.brackenwolde.glimmox";

// Copies the former folder into each candidate folder (settings folder,
// then data folder; a repeated candidate is tried once) that holds none of
// the data files or the `pets` folder. Runs only under the current
// identifier; failures are logged. True when at least one file came over.
bool carry_former_folder(std::string_view identifier, const std::vector<std::filesystem::path>& candidates);

// Copies `source` into `target` (created with its parents): only regular
// files and real folders; links, sockets, pipes and devices are skipped, and
// nothing that already exists in the target is overwritten or filled in.
// Returns the number of files copied, or the first error.
base::Result<std::uint64_t> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace legacy
