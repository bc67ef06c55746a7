// The program's log: one logger per target, Info and above, into a rotating
// file in the local data folder's `logs`; the window libraries' own records
// (GLib, GTK, WebKit) join it from Warn up.
#pragma once

#include <filesystem>

namespace app {

void start_logging(const std::filesystem::path& logs_folder);

// Sends GLib's structured log records at Warn and above to the program's
// log under the target "glib::<domain>"; lower ones are dropped. The
// toolkit's harmless WIDGET_REALIZED_FOR_EVENT assertion is kept at Info.
void route_glib_logs();

}  // namespace app
