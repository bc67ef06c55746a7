// The one executor of buddy actions. Every change the user makes to the
// buddy book (the Today and Stats tabs, the capture bar, the card's buttons
// and the tray's buddy items) runs here: under the book's lock the day is
// brought up to date, the action's rule runs and the focus time is counted;
// then the book is saved, the new view goes to the manager, the pets get
// their reaction, the tray is rebuilt and the buddy thread is woken.
#pragma once

#include "base/result.h"
#include "buddy/action.h"
#include "buddy/clock.h"
#include "buddy/view.h"
#include "shell/shell.h"

namespace buddy {

// Answers the new view, or the rule's sentence (then nothing was saved,
// sent or woken).
base::Result<BuddyView> apply_buddy_action(shell::Shell& shell, const BuddyAction& action);

// The same with a given clock reading (tests).
base::Result<BuddyView> apply_buddy_action(shell::Shell& shell, const BuddyAction& action, const BuddyClock& clock);

}  // namespace buddy
