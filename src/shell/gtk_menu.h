// Native pop-up menus built from MenuItem trees.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace shell::detail {

// "Ctrl+Shift+Q" -> "<Control><Shift>q"; GTK's own "<Control>q" form passes
// through. Empty when the text names no key.
std::string gtk_accelerator_name(std::string_view text);

// How an item's key combination is drawn: by GTK from the parsed
// accelerator (its own order, "Shift+Ctrl+Alt+P"; a tray's panel reads it
// from there), or as the text was written ("Ctrl+Alt+Shift+P"), so a page's
// menu writes it the way the rest of the page does.
enum class AcceleratorLook { Gtk, AsWritten };

// Pops a menu up at the pointer, attached to `parent`, with `trigger` (a
// button press; may be null) as the event that caused it. `done` runs once
// on the main thread with the chosen item's id, or nullopt when the menu was
// dismissed or never showed. Key combinations show as written. Returns
// whether the menu showed. Main thread only.
bool popup_gtk_menu(GtkWidget* parent, const GdkEvent* trigger, const std::vector<MenuItem>& items,
                    std::function<void(std::optional<std::string>)> done);

// Builds a (floating) GTK menu of `items`, shown; choosing an item calls
// `activate` with its id on the main thread. `index`, when given, receives
// each plain and check item by id. Main thread only.
GtkWidget* build_gtk_menu(const std::vector<MenuItem>& items, std::function<void(const std::string&)> activate,
                          std::multimap<std::string, GtkWidget*>* index = nullptr,
                          AcceleratorLook look = AcceleratorLook::Gtk);

}  // namespace shell::detail
