// The file and folder chooser.
#include <chrono>
#include <future>

#include "shell/gtk_shell_impl.h"

namespace shell {

namespace {

// "*.[zZ][iI][pP]": GTK 3 patterns match case-sensitively.
std::string any_case_pattern(const std::string& extension) {
    // Case folding is ASCII only. Characters without a case are copied as they are, so "mp3"
    // becomes "*.[mM][pP]3" and the dot in "tar.gz" stays a plain dot.
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        const char upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) {
            pattern.push_back(c);
        } else {
            pattern += {'[', lower, upper, ']'};
        }
    }
    return pattern;
}

// Lives on the heap because neither side can hold it alone: the response handler deletes it, while
// the waiting thread keeps just the future and may leave early.
struct DialogWait {
    std::promise<std::vector<std::filesystem::path>> picked;
};

// Runs on the main thread. Any response but accept delivers an empty list, so the caller cannot
// tell a cancelled dialog from one that gave no usable path.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* wait = static_cast<DialogWait*>(data);
    std::vector<std::filesystem::path> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f != nullptr; f = f->next) {
            auto* file = static_cast<GFile*>(f->data);
            // A file without a local path, such as one on a remote mount, gives null here and is
            // left out of the result.
            if (char* path = g_file_get_path(file)) {
                picked.emplace_back(path);
                g_free(path);
            }
            // The caller owns both the list and a reference to each file in it, so each is
            // released separately.
            g_object_unref(file);
        }
        g_slist_free(files);
    }
    wait->picked.set_value(std::move(picked));
    delete wait;
    // Drops the reference that gtk_file_chooser_native_new gave; no window owns a native dialog.
    g_object_unref(dialog);
}

}  // namespace

std::vector<std::filesystem::path> GtkShell::open_dialog_sync(const OpenDialog& dialog) {
    if (impl_->on_main()) return {};  // it would wait for itself
    auto* wait = new DialogWait;
    std::future<std::vector<std::filesystem::path>> picked = wait->picked.get_future();
    // The request is captured by value because this call can return while the task or the dialog
    // still exists.
    const bool posted = impl_->queue->post([dialog, wait] {
        GtkFileChooserNative* native = gtk_file_chooser_native_new(
            dialog.title.c_str(), nullptr,
            dialog.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
        gtk_file_chooser_set_select_multiple(chooser, dialog.multiple && !dialog.folder);
        if (!dialog.folder) {
            for (const FileFilter& filter : dialog.filters) {
                GtkFileFilter* f = gtk_file_filter_new();
                gtk_file_filter_set_name(f, filter.name.c_str());
                for (const std::string& ext : filter.extensions) gtk_file_filter_add_pattern(f, any_case_pattern(ext).c_str());
                // The chooser takes over the filter's floating reference, so nothing is released
                // here.
                gtk_file_chooser_add_filter(chooser, f);
            }
        }
        g_signal_connect(native, "response", G_CALLBACK(on_dialog_response), wait);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    });
    if (!posted) return {};  // the queue dropped the task and with it the dialog
    // While the dialog is up, the program may be quitting: once the main
    // queue is closed no answer will come.
    while (picked.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
        // An empty task is the probe: post reports false once the queue takes no more work.
        if (!impl_->queue->post([] {})) return {};
    }
    return picked.get();
}

}  // namespace shell
