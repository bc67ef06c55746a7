// Requests for our own pages and for the schemes the program serves.
#include <exception>
#include <unordered_set>

#include <libsoup/soup.h>

#include "shell/gtk_shell_impl.h"

namespace shell {

namespace {

// Must run on the main thread. It leaves the request's reference count alone: the responder drops
// the reference it took, and on_page_request never took one.
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    // g_bytes_new copies the body, so the answer may be destroyed as soon as this returns.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);

    std::string content_type = answer.content_type;
    bool header_has_type = false;
    for (const auto& [name, value] : answer.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) {
            header_has_type = true;
            // A type given only as a header also fills the response's own content type. The first
            // such header wins if there are several.
            if (content_type.empty()) content_type = value;
        }
    }
    if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // Setting headers replaces the content type unless the map has it too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending rather than replacing keeps repeated names, so two Set-Cookie headers both
    // survive.
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    // With a content type of "text/css" and no such header, one is added here. If the headers
    // already carry a type, no second one is added.
    if (!header_has_type && !content_type.empty()) soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    // The response takes ownership of the headers, which is why they are not released below.
    webkit_uri_scheme_response_set_http_headers(response, headers);

    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Lets a scheme handler answer later and from any thread. The request is finished exactly once at
// most, and always through a task on the main queue.
class GtkSchemeResponder final : public SchemeResponder {
public:
    // The extra reference keeps the request alive until the task that answers it runs, and that
    // task releases it.
    GtkSchemeResponder(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request)
        : queue_(std::move(queue)), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    // When the last holder lets go without answering, the page gets a 500 instead of a request
    // that stays open.
    ~GtkSchemeResponder() override {
        if (answered_.exchange(true)) return;
        queue_->post([request = request_] {
            finish_scheme_request(request, SchemeResponse{500, "text/plain", {}, "The request was dropped."});
            g_object_unref(request);
        });
    }

    void respond(SchemeResponse response) override {
        // The exchange is atomic, so of several racing calls only the first one answers. It also
        // turns the destructor's fallback off.
        if (answered_.exchange(true)) return;
        // Captures the request and not this, as the responder may be destroyed before the task
        // runs.
        queue_->post([request = request_, response = std::move(response)] {
            finish_scheme_request(request, response);
            g_object_unref(request);
        });
    }

private:
    std::shared_ptr<MainQueue> queue_;
    WebKitURISchemeRequest* request_;
    std::atomic<bool> answered_{false};
};

}  // namespace

// Secure keeps the scheme from counting as mixed content on secure pages; CORS-enabled lets pages
// of another origin send it cross-origin requests. The web context must exist by now.
void GtkShell::Impl::allow_scheme(const std::string& scheme) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Answers before returning, so no responder is needed. A missing page source, an unknown path and
// a lookup that throws all end in the same empty 404.
void GtkShell::Impl::on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path && *raw_path ? raw_path : "/";
    std::optional<SchemeResponse> answer;
    try {
        if (self->options.pages) answer = self->options.pages(path);
    } catch (const std::exception& e) {
        LOG_ERROR(kLog, "page lookup for {} failed: {}", path, e.what());
    }
    if (!answer) answer = SchemeResponse{404, "text/plain", {}, {}};
    finish_scheme_request(request, *answer);
}

// Runs on the main thread, as its use of by_web requires. The user data is the scheme's list
// entry, which leads to both the handler and the shell.
void GtkShell::Impl::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* entry = static_cast<SchemeEntry*>(data);
    Impl* self = entry->impl;
    SchemeRequest asked;
    asked.uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    asked.path = path && *path ? path : "/";
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    asked.method = method ? method : "GET";
    if (WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request)) {
        auto it = self->by_web.find(web);
        // A request from a web view that is not in the map leaves the window field at its default.
        if (it != self->by_web.end()) asked.window = it->second->label;
    }
    // Created before the handler is called so that a throw still leads to an answer: if the
    // handler kept no copy, the last reference goes at the end of this function and the destructor
    // sends the 500.
    auto responder = std::make_shared<GtkSchemeResponder>(self->queue, request);
    try {
        entry->handler(std::move(asked), responder);
    } catch (const std::exception& e) {
        LOG_ERROR(kLog, "{} scheme handler failed: {}", entry->name, e.what());
    }
}

// Registering a name again only swaps its handler, without a second registration at the context.
// An empty or reserved name is logged and ignored.
void GtkShell::register_scheme(const std::string& scheme, SchemeHandler handler) {
    static const std::unordered_set<std::string> reserved = {"http", "https", "file", "data", "blob", "about",
                                                             "javascript", "ws", "wss", std::string(kPageScheme)};
    if (scheme.empty() || reserved.count(scheme)) {
        LOG_ERROR(kLog, "cannot serve the scheme \"{}\"", scheme);
        return;
    }
    for (auto& entry : impl_->schemes) {
        if (entry.name == scheme) {
            entry.handler = std::move(handler);  // the context keeps calling the first entry
            return;
        }
    }
    // The entry's address becomes the callback's user data, so it must not move. A std::list keeps
    // its elements in place as more are added, where a vector could relocate them.
    auto& entry = impl_->schemes.emplace_back(Impl::SchemeEntry{impl_.get(), scheme, std::move(handler)});
    webkit_web_context_register_uri_scheme(impl_->context, scheme.c_str(), &Impl::on_scheme_request, &entry, nullptr);
    impl_->allow_scheme(scheme);
}

}  // namespace shell
