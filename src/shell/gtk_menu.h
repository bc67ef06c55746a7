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

// Pops a menu up at the pointer, attached to `parent`, with `trigger` (a
// button press; may be null) as the event that caused it. `done` runs once
// on the main thread with the chosen item's id, or nullopt when the menu was
// dismissed or never showed. Returns whether the menu showed. Main thread
// only.
bool popup_gtk_menu(GtkWidget* parent, const GdkEvent* trigger, const std::vector<MenuItem>& items,
                    std::function<void(std::optional<std::string>)> done);

// Builds a (floating) GTK menu of `items`, shown; choosing an item calls
// `activate` with its id on the main thread. `index`, when given, receives
// each plain and check item by id. Main thread only.
GtkWidget* build_gtk_menu(const std::vector<MenuItem>& items, std::function<void(const std::string&)> activate,
                          std::multimap<std::string, GtkWidget*>* index = nullptr);

}  // namespace shell::detail
