// Commands from pages and what goes back to them: answers, events and
// channel texts, queued per view until its page can take them.
#include <exception>

#include "shell/gtk_shell_impl.h"

namespace shell {
namespace detail {
extern const char kBridgeScript[];
}  // namespace detail

namespace {

constexpr const char* kDroppedCommand = "The command was dropped.";
// Texts queued for a page that has not loaded yet, or while the main thread
// is busy, are bounded; past this a send fails.
constexpr std::size_t kMaxOutbox = 50000;
constexpr std::size_t kMaxScriptBytes = 4 << 20;

}  // namespace

namespace detail {

// Queues a script for a view's page; any thread.
bool enqueue_script(const std::shared_ptr<MainQueue>& queue, const ViewPtr& view, std::string script,
                    std::optional<std::uint64_t> generation) {
    std::lock_guard lock(view->out_mutex);
    if (view->closed.load()) return false;
    if (generation && *generation != view->generation) return false;
    if (view->outbox.size() >= kMaxOutbox) {
        if (!view->overflow_logged) {
            view->overflow_logged = true;
            LOG_WARN(kLog, "page of window {} is not taking messages; dropping", view->label);
        }
        return false;
    }
    view->outbox.push_back({std::move(script), generation});
    if (view->committed && !view->flush_posted) {
        view->flush_posted = true;
        queue->post([weak = std::weak_ptr<View>(view), queue] {
            if (auto v = weak.lock()) flush_outbox(v, queue);
        });
    }
    return true;
}

void flush_outbox(const ViewPtr& view, const std::shared_ptr<MainQueue>& queue) {
    std::deque<View::Out> batch;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(view->out_mutex);
        view->flush_posted = false;
        generation = view->generation;
        std::size_t bytes = 0;
        while (!view->outbox.empty() && bytes < kMaxScriptBytes) {
            bytes += view->outbox.front().script.size();
            batch.push_back(std::move(view->outbox.front()));
            view->outbox.pop_front();
        }
        if (!view->outbox.empty()) {
            view->flush_posted = true;
            queue->post([weak = std::weak_ptr<View>(view), queue] {
                if (auto v = weak.lock()) flush_outbox(v, queue);
            });
        }
    }
    if (!view->web || batch.empty()) return;
    std::string script = "(function(r){if(!r)return;";
    for (const auto& out : batch) {
        if (out.generation && *out.generation != generation) continue;
        script += out.script;
    }
    script += "})(window.__purrlocke_in);";
    webkit_web_view_evaluate_javascript(view->web, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace detail

namespace {

std::string event_script(std::string_view event, std::string_view payload_json) {
    std::string s = "r.e(";
    json::append_string(s, event);
    s += ',';
    json::append_string(s, payload_json);
    s += ");";
    return s;
}

std::string channel_script(std::uint32_t id, std::string_view text) {
    std::string s = "r.m(" + std::to_string(id) + ',';
    json::append_string(s, text);
    s += ");";
    return s;
}

// Answers go back as the reply's error text, never as a script value: "="
// and the answer's JSON, or "!" and the sentence of a refusal; the page's
// bridge tells them apart. A value would have to be built in a script
// context of this process, and the engine reads every reply value under its
// own shared context instead of the value's: a string of a second context
// then lands in the shared one's string table and is freed under it, which
// corrupts both heaps. With text only, the one script context of this
// process is the engine's own.
class GtkResponder final : public Responder {
public:
    GtkResponder(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply)
        : queue_(std::move(queue)), reply_(webkit_script_message_reply_ref(reply)) {}
    ~GtkResponder() override {
        if (!answered_.exchange(true)) send_error(kDroppedCommand);
    }

    void resolve(json::Value result) override {
        if (answered_.exchange(true)) return;
        std::string text;
        try {
            text = json::write_compact(result);
        } catch (const std::exception& e) {
            LOG_ERROR(kLog, "a command answer could not be written: {}", e.what());
            send_error("The answer could not be sent.");
            return;
        }
        send('=' + text);
    }

    void reject(std::string sentence) override {
        if (answered_.exchange(true)) return;
        send_error(std::move(sentence));
    }

private:
    void send_error(std::string sentence) { send('!' + sentence); }

    // After the queue closed the reply is left unanswered: it must not be
    // released off the main thread.
    void send(std::string text) {
        queue_->post([reply = reply_, text = std::move(text)] {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
            webkit_script_message_reply_unref(reply);
        });
    }

    std::shared_ptr<MainQueue> queue_;
    WebKitScriptMessageReply* reply_;
    std::atomic<bool> answered_{false};
};

class GtkChannel final : public Channel {
public:
    GtkChannel(std::shared_ptr<MainQueue> queue, const ViewPtr& view, std::uint32_t id, std::uint64_t generation)
        : queue_(std::move(queue)), view_(view), window_(view->label), id_(id), generation_(generation) {}

    bool send(std::string json_text) override {
        auto view = view_.lock();
        return view && enqueue_script(queue_, view, channel_script(id_, json_text), generation_);
    }
    const std::string& window() const override { return window_; }
    std::uint32_t id() const override { return id_; }

private:
    std::shared_ptr<MainQueue> queue_;
    std::weak_ptr<View> view_;
    std::string window_;
    std::uint32_t id_;
    std::uint64_t generation_;
};

}  // namespace

gboolean GtkShell::Impl::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                           WebKitScriptMessageReply* reply, gpointer data) {
    auto* link = static_cast<Link*>(data);
    Impl* self = link->impl;
    auto view = link->view.lock();
    if (!view || !view->web || view->closed.load() || self->exiting) return FALSE;
    // Only pages of ours may call: the shell knows the page it loaded,
    // whatever the message says.
    const char* uri = webkit_web_view_get_uri(view->web);
    if (!uri || !starts_with(uri, self->page_prefix)) {
        LOG_WARN(kLog, "dropped a command from a foreign page in window {}", view->label);
        return FALSE;
    }
    auto responder = std::make_shared<GtkResponder>(self->queue, reply);
    if (!jsc_value_is_string(value)) {
        responder->reject("The command call was malformed.");
        return TRUE;
    }
    char* raw = jsc_value_to_string(value);
    std::string text = raw ? raw : "";
    g_free(raw);
    auto parsed = json::read(text);
    if (!parsed.ok() || !parsed->is_object()) {
        responder->reject("The command call was malformed.");
        return TRUE;
    }
    json::Value& call = *parsed;
    if (auto violation = call.find("violation"); violation != call.end() && violation->is_object()) {
        log_violation(view->label, *violation);
        responder->resolve(nullptr);
        return TRUE;
    }
    if (call.contains("closeGuard")) {
        view->close_guard = true;
        responder->resolve(nullptr);
        return TRUE;
    }
    if (call.contains("windowKeys")) {
        view->page_keys = true;
        responder->resolve(nullptr);
        return TRUE;
    }
    if (call.contains("closeReady")) {
        responder->resolve(nullptr);
        if (view->exit_wait) {
            view->exit_wait = false;
            // Not from inside the page's own message either: the exit tears the views down.
            self->queue->post([self] { self->exit_when_pages_answered(); });
        }
        if (view->close_pending) {
            // Not from inside the page's own message.
            self->queue->post([weak = std::weak_ptr<View>(view)] {
                auto v = weak.lock();
                if (v && v->window) gtk_widget_destroy(v->window);
            });
        }
        return TRUE;
    }
    auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        responder->reject("The command call was malformed.");
        return TRUE;
    }
    std::string command = cmd->get<std::string>();
    json::Value args = json::Value::object();
    if (auto a = call.find("args"); a != call.end() && !a->is_null()) {
        if (!a->is_object()) {
            responder->reject("The arguments of command " + command + " must be an object.");
            return TRUE;
        }
        args = std::move(*a);
    }
    try {
        if (self->permission_check) {
            base::Status allowed = self->permission_check(view->label, command);
            if (!allowed.ok()) {
                responder->reject(allowed.error().message);
                return TRUE;
            }
        }
        if (!self->command_handler) {
            responder->reject("Command " + command + " not found");
            return TRUE;
        }
        self->command_handler(Invocation{view->label, std::move(command), std::move(args), responder});
    } catch (const std::exception& e) {
        LOG_ERROR(kLog, "command {} failed: {}", command, e.what());
        responder->reject("Something went wrong.");
    }
    return TRUE;
}

// The page's security policy refused something: the engine's console
// says so only to the system log, so the program's own log says it too.
void GtkShell::Impl::log_violation(const std::string& label, const json::Value& v) {
    auto text = [&](const char* key) {
        auto it = v.find(key);
        return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string blocked = text("blocked");
    if (blocked == "inline" || blocked == "eval") blocked = "an " + blocked + " script or style";
    std::string line = v.contains("line") && v["line"].is_number() ? json::write_compact(v["line"]) : "?";
    LOG_WARN(kLog, "page in window {}: Refused to load {} (directive \"{}\", at {}:{})", label, blocked,
             text("directive"), text("source"), line);
}

std::string GtkShell::Impl::bridge_for(const std::string& label) const {
    std::string script = detail::kBridgeScript;
    std::string quoted;
    json::append_string(quoted, label);
    constexpr std::string_view marker = "__PURRLOCKE_LABEL__";
    if (auto at = script.find(marker); at != std::string::npos) script.replace(at, marker.size(), quoted);
    return script;
}

void GtkShell::emit(const std::string& window, const std::string& event, const json::Value& payload) {
    auto view = impl_->find(window);
    if (!view) return;
    std::string text;
    try {
        text = json::write_compact(payload);
    } catch (const std::exception& e) {
        LOG_ERROR(kLog, "event {} could not be written: {}", event, e.what());
        return;
    }
    enqueue_script(impl_->queue, view, event_script(event, text), std::nullopt);
}

ChannelPtr GtkShell::channel_from_arg(const std::string& window, const json::Value& arg) {
    if (!arg.is_object()) return nullptr;
    auto it = arg.find("__channel__");
    if (it == arg.end() || !it->is_number_integer()) return nullptr;
    auto id = it->get<std::int64_t>();
    if (id < 1 || id > std::int64_t(UINT32_MAX)) return nullptr;
    auto view = impl_->find(window);
    if (!view) return nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(view->out_mutex);
        if (view->closed.load()) return nullptr;
        generation = view->generation;
    }
    return std::make_shared<GtkChannel>(impl_->queue, view, static_cast<std::uint32_t>(id), generation);
}

}  // namespace shell
