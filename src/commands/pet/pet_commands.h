// The pet page's commands: starting the page, reporting where its window is
// and how big, click-through, scale and position, and logging. A pet
// command knows its pet only by the label of the window that called it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "state/app_state.h"

namespace commands::pet {

// Registers the page's channel and answers everything the page starts with.
Answer pet_init(CommandContext& context);
// Moves (and maybe resizes) the calling window and records its frame.
Answer pet_set_frame(CommandContext& context);
// Lets the pointer through the calling window, or makes it take the pointer.
Answer pet_set_interactive(CommandContext& context);
// Stores the instance's scale, limited to the pet scale range.
Answer pet_set_scale(CommandContext& context);
// Stores the instance's position, rounded to whole pixels, on the bottom lane.
Answer pet_persist(CommandContext& context);
// Writes one record from the page to the program's log.
Answer pet_log(CommandContext& context);

// A window frame as a page reported it, bounded to what X11 can take:
// positions 0 when not finite, else within -32768 .. 32767; sizes count as
// not given when not finite, else within 1 .. 32767. The scale a new size
// is drawn at counts only with both sizes and when finite, limited to the
// pet scale range.
struct FrameRequest {
    double x = 0, y = 0;
    std::optional<double> w, h;
    std::optional<double> scale;
    bool operator==(const FrameRequest&) const = default;
};
FrameRequest bound_frame(double x, double y, std::optional<double> w, std::optional<double> h,
                         std::optional<double> scale = std::nullopt);

// The body of pet_set_frame: queues the move and records the frame, and the
// scale with it: the instance is drawn at it from now on, before the page
// saves it (pet_set_scale).
base::Status set_pet_frame(shell::Shell& shell, state::AppState& app, const std::string& label,
                           const FrameRequest& frame);

// The body of pet_persist: the instance's position, rounded half away from
// zero, and the bottom lane.
void persist_pet_position(state::AppState& app, const std::string& label, double x, double y);

// The longest message pet_log writes, in characters (Unicode scalar values).
inline constexpr std::size_t kMaxLogMessage = 2000;

// The text pet_log writes for `message`: its first kMaxLogMessage
// characters, with control characters escaped so that a page cannot start
// a log line of its own ("\n", "\r", "\t", else "\u001b" style).
std::string log_text(std::string_view message);

}  // namespace commands::pet
