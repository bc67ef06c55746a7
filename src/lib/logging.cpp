#include "lib/logging.h"

#include <cstring>
#include <string>

#include <glib.h>

#include "base/log.h"

namespace app {
namespace {

GLogWriterOutput write_glib_record(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    spdlog::level::level_enum mapped;
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        mapped = spdlog::level::err;
    else if (level & G_LOG_LEVEL_WARNING)
        mapped = spdlog::level::warn;
    else
        return G_LOG_WRITER_HANDLED;  // message, info, debug: below what we keep

    std::string domain = "default";
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        const GLogField& f = fields[i];
        auto text = [&] {
            return f.length < 0 ? std::string(static_cast<const char*>(f.value))
                                : std::string(static_cast<const char*>(f.value), std::size_t(f.length));
        };
        if (std::strcmp(f.key, "GLIB_DOMAIN") == 0) domain = text();
        else if (std::strcmp(f.key, "MESSAGE") == 0) message = text();
    }
    // The toolkit asserts this when an event still travels through a popup
    // menu or dialog that has just gone away; it does no harm.
    if (domain == "Gtk" && message.find("WIDGET_REALIZED_FOR_EVENT") != std::string::npos)
        mapped = spdlog::level::info;
    base::logger("glib::" + domain)->log(mapped, "{}", message);
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void start_logging(const std::filesystem::path& logs_folder) {
    base::init_logging(logs_folder);
    route_glib_logs();
}

void route_glib_logs() {
    static bool routed = false;  // GLib allows setting the writer only once
    if (routed) return;
    routed = true;
    g_log_set_writer_func(write_glib_record, nullptr, nullptr);
}

}  // namespace app
