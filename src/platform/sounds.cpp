/*
 * Plays a named desktop sound by trying a list of event ids in order until the backend gives an
 * answer other than "not in the theme". The backend is a plain function: either a lambda around
 * the libcanberra state here or one passed in by the caller. The libcanberra context is shared
 * between calls and guarded by a mutex; it is opened when a sound needs it and dropped after an
 * unexpected error. The alarm function builds on this and falls back to the caller's beep.
 */
#include "platform/sounds.h"

#include <canberra.h>

#include <mutex>

namespace platform {

// One libcanberra context, opened on first use and opened again after the
// sound server went away.
struct EventSounds::Canberra {
    std::string app_name;
    std::string app_id;
    std::mutex mutex;
    ca_context* context = nullptr;

    ~Canberra() { close(); }

    // Resetting the pointer makes a second call harmless and lets the next open() build a new
    // context.
    void close() {
        if (context) ca_context_destroy(context);
        context = nullptr;
    }

    // Call with the mutex held, as play() does; a context that is already open is reused.
    bool open() {
        if (context) return true;
        if (ca_context_create(&context) != CA_SUCCESS) {
            context = nullptr;
            return false;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, app_name.c_str(), CA_PROP_APPLICATION_ID,
                                app_id.c_str(), nullptr);
        if (ca_context_open(context) != CA_SUCCESS) {
            // Without this, a created but unconnected context would pass the check at the top of
            // the next open().
            close();
            return false;
        }
        return true;
    }

    SoundOutcome play(const std::string& event_id, const std::string& description, const SoundTheme& theme) {
        // Held for the whole call, so one thread cannot close the context while another is playing
        // through it.
        std::lock_guard lock(mutex);
        if (!open()) return SoundOutcome::NoServer;
        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS) return SoundOutcome::NoServer;
        ca_proplist_sets(props, CA_PROP_EVENT_ID, event_id.c_str());
        if (!description.empty()) ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, description.c_str());
        if (!theme.name.empty()) ca_proplist_sets(props, CA_PROP_CANBERRA_XDG_THEME_NAME, theme.name.c_str());
        ca_proplist_sets(props, CA_PROP_CANBERRA_ENABLE, theme.enabled ? "1" : "0");
        ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
        // With no callback nobody hears when the sound ends; Played means that the request was
        // accepted, not that the sound is over.
        const int played = ca_context_play_full(context, 0, props, nullptr, nullptr);
        ca_proplist_destroy(props);
        switch (played) {
        case CA_SUCCESS: return SoundOutcome::Played;
        case CA_ERROR_NOTFOUND: return SoundOutcome::NotInTheme;
        case CA_ERROR_DISABLED: return SoundOutcome::Disabled;
        default:
            // The server may have gone; the next sound connects again.
            close();
            return SoundOutcome::NoServer;
        }
    }
};

EventSounds::EventSounds(std::string app_name, std::string app_id) : canberra_(std::make_unique<Canberra>()) {
    canberra_->app_name = std::move(app_name);
    canberra_->app_id = std::move(app_id);
    // The raw pointer stays valid because canberra_ owns the heap object and the backend is
    // destroyed before it, in reverse order of declaration.
    backend_ = [c = canberra_.get()](const std::string& id, const std::string& description, const SoundTheme& theme) {
        return c->play(id, description, theme);
    };
}

EventSounds::EventSounds(SoundBackend backend) : backend_(std::move(backend)) {}

// Defined here because the unique_ptr needs the complete Canberra type to delete it.
EventSounds::~EventSounds() = default;

SoundOutcome EventSounds::play(std::initializer_list<std::string_view> event_ids, const std::string& description,
                               const SoundTheme& theme) {
    SoundOutcome outcome = SoundOutcome::NotInTheme;
    for (std::string_view id : event_ids) {
        outcome = backend_(std::string(id), description, theme);
        // Disabled and NoServer end the search too, since another id would not change them. If
        // "alarm-clock-elapsed" is missing and "bell" plays, the result is Played; an empty list
        // gives NotInTheme.
        if (outcome != SoundOutcome::NotInTheme) return outcome;
    }
    return outcome;
}

void ring_alarm(EventSounds& sounds, const SoundTheme& theme, const std::function<void()>& beep) {
    switch (sounds.play({"alarm-clock-elapsed", "bell"}, "Timer finished", theme)) {
    case SoundOutcome::Played:
    case SoundOutcome::Disabled: return;
    case SoundOutcome::NotInTheme:
    case SoundOutcome::NoServer:
        if (beep) beep();
        return;
    }
}

}  // namespace platform
