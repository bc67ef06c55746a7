// Event sounds through the desktop's sound theme (libcanberra), so that they
// follow the user's theme, the "event sounds" switch and the sound server's
// volume for event sounds.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The desktop's choice of sounds: the theme's name (empty: the default
// theme) and whether event sounds are on.
struct SoundTheme {
    std::string name;
    bool enabled = true;
};

enum class SoundOutcome {
    Played,
    NotInTheme,  // neither the theme nor its parents have the sound
    Disabled,    // the user turned event sounds off
    NoServer,    // nothing could play it: no sound server or device answered
};

// Hands one event id to the sound system and says how it went.
using SoundBackend =
    std::function<SoundOutcome(const std::string& event_id, const std::string& description, const SoundTheme& theme)>;

class EventSounds {
public:
    // Through libcanberra, named as `app_name` (`app_id`) to the sound server.
    EventSounds(std::string app_name, std::string app_id);
    // Through `backend`; for tests.
    explicit EventSounds(SoundBackend backend);
    ~EventSounds();
    EventSounds(const EventSounds&) = delete;
    EventSounds& operator=(const EventSounds&) = delete;

    // Plays the first of `event_ids` that the theme has. Any thread.
    SoundOutcome play(std::initializer_list<std::string_view> event_ids, const std::string& description,
                      const SoundTheme& theme);

private:
    struct Canberra;
    std::unique_ptr<Canberra> canberra_;
    SoundBackend backend_;
};

// The sound of a finished timer: the theme's alarm clock, else its bell;
// the display's bell (`beep`) only when neither could be played, and
// nothing when the user turned event sounds off.
void ring_alarm(EventSounds& sounds, const SoundTheme& theme, const std::function<void()>& beep);

}  // namespace platform
