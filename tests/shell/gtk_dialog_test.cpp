// The real shell's open dialogs on the test display: the dialog shows with
// its title and filter, and answers the user's choice or nothing on cancel.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "shell/gui_harness.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using namespace std::chrono_literals;
using testing::GuiHarness;

// The top-level dialog titled `title`, or null (main thread).
GtkWidget* find_dialog(const char* title) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = all; w != nullptr && !found; w = w->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
        if (GTK_IS_DIALOG(w->data) && t != nullptr && std::string(t) == title) found = GTK_WIDGET(w->data);
    }
    g_list_free(all);
    return found;
}

struct Outcome {
    std::vector<std::filesystem::path> picked;
    std::string filter;
    bool multiple = false;
};

// Shows the dialog from a worker, answers it on the main thread with
// `answer` (called every 50 ms until it says it is done), and gives what the
// worker got back.
Outcome run_dialog(const OpenDialog& dialog, std::function<bool(GtkWidget*)> answer) {
    GuiHarness harness;
    Outcome outcome;
    std::thread worker;
    std::atomic<bool> answered{false};
    const int code = harness.run(20s, [&] {
        worker = std::thread([&] {
            outcome.picked = harness.shell().open_dialog_sync(dialog);
            harness.shell().run_on_main([&] { harness.finish(); });
        });
        // Look for the dialog until it is up, then answer it.
        g_timeout_add_full(G_PRIORITY_DEFAULT, 50, +[](gpointer data) -> gboolean {
            auto* step = static_cast<std::function<bool()>*>(data);
            return (*step)() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        }, new std::function<bool()>([&]() -> bool {
            GtkWidget* found = find_dialog(dialog.title.c_str());
            if (!found) return false;
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(found);
            if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser)) outcome.filter = gtk_file_filter_get_name(f);
            outcome.multiple = gtk_file_chooser_get_select_multiple(chooser);
            if (!answer(found)) return false;
            answered = true;
            return true;
        }), +[](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    });
    if (worker.joinable()) worker.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(answered.load());
    return outcome;
}

OpenDialog files_dialog() {
    OpenDialog d;
    d.title = "Import pets";
    d.multiple = true;
    d.filters.push_back({"Pets (zip, pet.json, spritesheet, GIF)", {"zip", "json", "webp", "png", "gif"}});
    return d;
}

TEST(GtkDialog, CancellingAnswersNothing) {
    Outcome out = run_dialog(files_dialog(), [](GtkWidget* d) {
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
        return true;
    });
    EXPECT_TRUE(out.picked.empty());
    EXPECT_EQ(out.filter, "Pets (zip, pet.json, spritesheet, GIF)");
    EXPECT_TRUE(out.multiple);
}

TEST(GtkDialog, APickedFileComesBackAsItsPath) {
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.write("mochi.PNG", "not really an image");
    bool asked = false;
    Outcome out = run_dialog(files_dialog(), [&](GtkWidget* d) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
        if (!asked) {
            asked = gtk_file_chooser_select_filename(chooser, file.c_str());
            return false;
        }
        // The folder loads in the background: answer once the file is selected.
        char* selected = gtk_file_chooser_get_filename(chooser);
        const bool ready = selected != nullptr && file == selected;
        g_free(selected);
        if (ready) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        return ready;
    });
    EXPECT_EQ(out.picked, std::vector<std::filesystem::path>{file});
}

}  // namespace
}  // namespace shell
