/*
 * Feeds shortcut texts to gtk_accelerator_name and compares each answer with the GTK accelerator
 * string expected for it, from plain combinations to texts that must give an empty string.
 */
#include <gtest/gtest.h>

#include "shell/gtk_menu.h"

namespace shell::detail {
namespace {

TEST(MenuAccelerators, ShortcutTextsBecomeGtkAccelerators) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Q", "<Control>q"},
        {"ctrl+shift+n", "<Control><Shift>n"},
        {"CmdOrCtrl+,", "<Control>comma"},
        {"Ctrl++", "<Control>plus"},
        {"Alt+F4", "<Alt>F4"},
        {"F5", "F5"},
        {"Super+Space", "<Super>space"},
        {"Ctrl+Enter", "<Control>Return"},
        {"Esc", "Escape"},
        {"<Control>w", "<Control>w"},  // already in GTK's form
        {"", ""},
        {"Ctrl+", ""},                  // no key
        {"Hyper+Q", ""},                // unknown modifier
        {"Ctrl+NoSuchKey", ""},
    };
    // The text is streamed into the failure message, so a mismatch names its row.
    for (auto [text, expected] : cases) EXPECT_EQ(gtk_accelerator_name(text), expected) << text;
}

}  // namespace
}  // namespace shell::detail
