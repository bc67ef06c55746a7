// This process's child processes, as the kernel lists them.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

// The children of this process that run `program` and have not ended (a
// child that has exited but is not yet reaped counts as ended). `program`
// is matched against the kernel's name for the process: the executable's
// base name, cut to 15 bytes.
std::vector<int> running_children(std::string_view program);

}  // namespace platform
