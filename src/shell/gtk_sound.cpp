// The desktop's event-sound settings, as GTK has them from the desktop's
// settings daemon (XSETTINGS) or its settings.ini.
#include <gtk/gtk.h>

#include "shell/gtk_shell.h"

namespace shell {

std::optional<SoundSettings> GtkShell::sound_settings_sync() {
    std::optional<SoundSettings> read;
    run_on_main_sync([&read] {
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings) return;
        gchar* theme = nullptr;
        gboolean enabled = TRUE;
        g_object_get(settings, "gtk-sound-theme-name", &theme, "gtk-enable-event-sounds", &enabled, nullptr);
        read = SoundSettings{theme ? theme : "", enabled != FALSE};
        g_free(theme);
    });
    return read;
}

}  // namespace shell
