// The words for an errno value ("No such file or directory"), for the
// sentences of failures and log lines. Safe on any thread, unlike strerror.
#pragma once

#include <string>
#include <system_error>

namespace base {

inline std::string errno_text(int err) { return std::generic_category().message(err); }

}  // namespace base
