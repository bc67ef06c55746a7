/*
 * Starts logging into a temporary folder, sends one record through LOG_INFO and six through g_log,
 * then searches the text of purrlocke.log for what should and should not be there. Logging must be
 * started before the first record, since start_logging decides where the file goes. GLib criticals
 * are expected as errors, warnings stay warnings, and each log domain appears behind a glib::
 * prefix.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <fstream>
#include <sstream>

#include <glib.h>

#include "base/log.h"
#include "lib/logging.h"
#include "shell/memory_shell.h"

namespace {

TEST(Logging, WritesTheFileAndTakesGlibRecordsFromWarnUp) {
    shell::TempFolders temp;
    app::start_logging(temp.folders().logs);
    LOG_INFO("purrlocke_lib::persist", "saved {}", "settings.json");
    g_log("Gtk", G_LOG_LEVEL_WARNING, "a warning from %s", "gtk");
    g_log("WebKit", G_LOG_LEVEL_CRITICAL, "a critical from webkit");
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "a message that is dropped");
    g_log("Gtk", G_LOG_LEVEL_INFO, "an info that is dropped");
    // This and the next record share domain and level, so only the message text can set them
    // apart.
    g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed");
    g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed");

    std::string log = testing_support::read_all(temp.folders().logs / "purrlocke.log");
    EXPECT_NE(log.find("[info] [purrlocke_lib::persist] saved settings.json"), std::string::npos) << log;
    EXPECT_NE(log.find("[warning] [glib::Gtk] a warning from gtk"), std::string::npos) << log;
    EXPECT_NE(log.find("[error] [glib::WebKit] a critical from webkit"), std::string::npos) << log;
    // Both lower-level messages contain this word, so one search covers them.
    EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
    // The toolkit's harmless assertion stays out of the errors; others do not.
    EXPECT_NE(log.find("[info] [glib::Gtk] gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[error] [glib::Gtk] gtk_widget_show: assertion"), std::string::npos) << log;
}

}  // namespace
