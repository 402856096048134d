/*
 * Builds the application's only window: a WebKit context that serves the bundled assets under its
 * own URI scheme, a web view with the bridge script and a reply-capable message handler, and a GTK
 * window whose overlay title bar leaves the page the full height. Messages from the page pass
 * through on_bridge_message into the BridgeDispatcher, which was given this object as its
 * NativeServices, so dialog, window and shell operations from the page come back to the methods at
 * the end of this file. The constructor must create the context, then the view, then the window,
 * because each step uses what the previous one made. After the first load finishes, a timer starts
 * a background thread that decompresses code assets ahead of use; the destructor cancels that
 * timer and joins the thread. In automation mode, storage is ephemeral, the automation driver gets
 * this same view, and no start page is loaded.
 */
#include "host_window.h"

#include "bridge_script.h"
#include "first_paint.h"

#include <memory>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <string_view>

namespace quorix {

namespace {

constexpr const char* k_scheme = "quorix";
constexpr const char* k_start_page = "quorix://app/index.html";
constexpr const char* k_app_prefix = "quorix://app/";
// Milliseconds between the first load finishing and the start of warming, so 1500 waits one and a
// half seconds.
constexpr guint k_warm_delay_ms = 1500;

// The two class names here must match the strings passed to the style lambda in create_window, or
// the rules apply to nothing.
constexpr const char* k_overlay_css = R"CSS(
.quorix-empty-titlebar {
  min-height: 0;
  padding: 0;
  margin: 0;
  border: none;
  background: none;
  box-shadow: none;
}
headerbar.quorix-window-buttons {
  background: transparent;
  background-image: none;
  border: none;
  box-shadow: none;
  min-height: 0;
  padding: 6px 8px;
}
)CSS";

// Frees GLib-allocated strings (g_build_filename, g_strconcat, g_ascii_strdown and the like) with
// g_free, which is how GLib requires them to be released.
struct GFreeDeleter {
    void operator()(gpointer data) const { g_free(data); }
};
using GString_ptr = std::unique_ptr<char, GFreeDeleter>;

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Keeps the decompressed bytes alive for as long as WebKit reads them.
void release_asset_bytes(gpointer holder) { delete static_cast<std::shared_ptr<const std::string>*>(holder); }

// Every failure is reported with the code G_IO_ERROR_NOT_FOUND whatever the message says; the
// error is freed here as soon as it has been handed to the request.
void fail_request(WebKitURISchemeRequest* request, const char* message)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

} // namespace

// m_dispatcher receives *this as its NativeServices and only the main window's grants, so the page
// can reach just those operations and the native ones run on this window.
HostWindow::HostWindow(AppState& state, const AssetTable& assets, HostOptions options)
    : m_state(state)
    , m_assets(assets)
    , m_options(options)
    , m_dispatcher(state, *this, main_window_grants())
{
    create_web_context();
    create_web_view();
    create_window();
}

// The timer is removed before the join so it cannot start a warming thread afterwards, and the
// join must precede destruction because that thread reads m_assets.
HostWindow::~HostWindow()
{
    if (m_warm_source)
        g_source_remove(m_warm_source);
    if (m_warmer.joinable())
        m_warmer.join();
    if (m_content)
        g_object_unref(m_content);
    if (m_context)
        g_object_unref(m_context);
}

void HostWindow::create_web_context()
{
    WebKitWebsiteDataManager* data = nullptr;
    // Automation runs get ephemeral storage, so nothing they store outlives the run or mixes with
    // a normal launch's data.
    if (m_options.automation) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        // A persistent data folder keeps the screens' key-value storage across launches.
        GString_ptr data_dir(g_build_filename(g_get_user_data_dir(), "quorix", nullptr));
        GString_ptr cache_dir(g_build_filename(g_get_user_cache_dir(), "quorix", nullptr));
        data = webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
            cache_dir.get(), nullptr);
    }
    // The context holds its own reference to the data manager, so the local reference is dropped
    // immediately.
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // This object is the scheme handler's user data, so the context must not serve requests after
    // the window is destroyed; the destructor drops its reference to the context last.
    webkit_web_context_register_uri_scheme(m_context, k_scheme, on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    // Marking the scheme secure and CORS-enabled lets its pages be treated as secure origins and
    // use fetch against it like an https origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, k_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_scheme);

    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        // The create-web-view connection made on session start is what hands the driver the
        // existing view instead of a new one.
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

void HostWindow::create_web_view()
{
    m_content = webkit_user_content_manager_new();
    // The bridge script goes only into top frames whose address matches this pattern, and at
    // document start, so the bridge object exists before any page script runs.
    const char* allow_list[] = { "quorix://app/*", nullptr };
    WebKitUserScript* script = webkit_user_script_new(k_bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);
    // With a reply-capable handler, the page's postMessage returns a promise that settles when
    // on_bridge_message calls webkit_script_message_reply_return_value; the detailed signal name
    // delivers only this handler's messages.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content, k_bridge_handler, nullptr);
    GString_ptr signal(g_strconcat("script-message-with-reply-received::", k_bridge_handler, nullptr));
    g_signal_connect(m_content, signal.get(), G_CALLBACK(on_bridge_message), this);

    // is-controlled-by-automation can only be set when the view is constructed.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager",
        m_content, "is-controlled-by-automation", m_options.automation ? TRUE : FALSE, nullptr));
    // Presses and releases are tracked so window_start_dragging can replay the button, root
    // position and timestamp of a press still held.
    g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_button_press), this);
    g_signal_connect(m_view, "button-release-event", G_CALLBACK(on_button_release), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // on_load_changed disconnects itself on the first finished load, so warming is scheduled
    // exactly once per window.
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    if (m_options.automation)
        g_signal_connect(m_view, "close", G_CALLBACK(on_view_close), this);
    if (m_options.report_first_paint)
        g_signal_connect(m_view, "load-changed", G_CALLBACK(report_first_paint_when_loaded), nullptr);
}

void HostWindow::create_window()
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), "Quorix");
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1200, 800);
    // Destroying the window quits the GTK main loop, so closing it ends the program's event loop.
    g_signal_connect(m_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // Overlay title bar: an empty title bar lets the page reach the top edge, and the window
    // buttons sit over the page's top-left corner on a transparent header.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, k_overlay_css, -1, nullptr);
    auto style = [css](GtkWidget* widget, const char* style_class) {
        GtkStyleContext* context = gtk_widget_get_style_context(widget);
        gtk_style_context_add_class(context, style_class);
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    };

    // The theme gives every title bar a height and a background; this one has neither.
    GtkWidget* empty_title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    style(empty_title_bar, "quorix-empty-titlebar");
    gtk_window_set_titlebar(GTK_WINDOW(m_window), empty_title_bar);

    GtkWidget* buttons = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(buttons), TRUE);
    // Everything before the colon sits on the start side, so all three buttons appear at the left
    // and nothing at the right.
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(buttons), "close,minimize,maximize:");
    // No title area: the bar is only as wide as its buttons and leaves the rest of the strip
    // to the page.
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(buttons), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    style(buttons, "quorix-window-buttons");
    // Start alignment keeps the header bar in the top-left corner instead of stretching it across
    // the whole overlay.
    gtk_widget_set_halign(buttons, GTK_ALIGN_START);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    // Each style context now holds its own reference to the provider, so the one from
    // gtk_css_provider_new can be released.
    g_object_unref(css);

    // The minimum inner size is the content's: geometry hints would count the client-side
    // frame and shadow too.
    GtkWidget* overlay = gtk_overlay_new();
    // A size request of 900 by 600 on the overlay sets the smallest content area the window can
    // shrink to.
    gtk_widget_set_size_request(overlay, 900, 600);
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(m_view));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
    gtk_container_add(GTK_CONTAINER(m_window), overlay);
}

void HostWindow::open()
{
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
    // In automation mode the driver navigates the view itself, so nothing is loaded here.
    if (!m_options.automation)
        webkit_web_view_load_uri(m_view, k_start_page);
}

void HostWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_pointer)
{
    auto* self = static_cast<HostWindow*>(self_pointer);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !starts_with(uri, k_app_prefix)) {
        fail_request(request, "Unknown host");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // serve writes its diagnostic lines through g_debug; an empty result is answered as a failed
    // request.
    auto served = self->m_assets.serve(path ? path : "", [](const std::string& line) { g_debug("%s", line.c_str()); });
    if (!served) {
        fail_request(request, "The asset table holds no landing page");
        return;
    }
    const std::string& bytes = *served->bytes;
    // The GBytes points into the shared string without copying it; a heap copy of the shared_ptr
    // is its free-function data, so the string lives until the last holder of the GBytes releases
    // it and release_asset_bytes deletes that copy.
    GBytes* data = g_bytes_new_with_free_func(bytes.data(), bytes.size(), release_asset_bytes,
        new std::shared_ptr<const std::string>(served->bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, served->media_type.c_str());
    // Pages read the media type from the headers too (fetch), not only from the resource.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", served->media_type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(bytes.size()).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These unrefs drop only this function's references; the finished request keeps what it still
    // needs.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

gboolean HostWindow::on_bridge_message(
    WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self_pointer)
{
    auto* self = static_cast<HostWindow*>(self_pointer);
    // Answering may happen later (dialogs), so hold the reply and the value's context.
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The lambda releases the reply and the context, so it must run exactly once; every path below
    // either calls it directly or hands it to dispatch_message, whose contract is a single reply.
    auto answer = [reply, context](const std::string& text) {
        // The encoded reply escapes every control character, so it holds no NUL.
        JSCValue* reply_value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, reply_value);
        g_object_unref(reply_value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    };

    const char* page = webkit_web_view_get_uri(self->m_view);
    // The check uses the address of the page currently shown in the view; a page outside the
    // application still gets an error reply, so its promise rejects instead of hanging.
    if (!page || !starts_with(page, k_app_prefix)) {
        answer(encode_reply(Result<Json>::failure("Host commands are only available to the application's own pages")));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        answer(encode_reply(Result<Json>::failure("Invalid bridge message")));
        return TRUE;
    }
    // The text length comes from the byte size, not from a terminator, so the message is copied
    // whole.
    GBytes* message = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(message, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(message);
    self->m_dispatcher.dispatch_message(text, answer);
    return TRUE;
}

gboolean HostWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_pointer)
{
    auto* self = static_cast<HostWindow*>(self_pointer);
    // Only single presses are recorded, not the extra events of a double or triple click;
    // returning FALSE lets the page still receive every event.
    if (event->type == GDK_BUTTON_PRESS) {
        self->m_last_press = Press { true, event->button, static_cast<gint>(event->x_root),
            static_cast<gint>(event->y_root), event->time };
    }
    return FALSE;
}

gboolean HostWindow::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self_pointer)
{
    // A drag asked for after the button is up would leave the window stuck to the pointer.
    auto* self = static_cast<HostWindow*>(self_pointer);
    // Only the release of the recorded button forgets the press, so releasing another button
    // leaves a held press usable for a drag.
    if (self->m_last_press.known && self->m_last_press.button == event->button)
        self->m_last_press.known = false;
    return FALSE;
}

gboolean HostWindow::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self_pointer)
{
    auto* self = static_cast<HostWindow*>(self_pointer);
    // Other decision types, such as responses, are left to WebKit's default by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    // The window only ever shows the application's own pages; outside links open in the
    // user's default handler instead.
    bool outside = starts_with(target, "http://") || starts_with(target, "https://") || starts_with(target, "mailto:");
    if (!outside && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    if (outside) {
        // External applications open only on a user gesture, so page script cannot launch them
        // unprompted; shell_open's result is discarded here.
        if (webkit_navigation_action_is_user_gesture(action))
            self->shell_open(std::string(target));
    } else if (starts_with(target, k_app_prefix)) {
        // There is never a second window: a page asking for one gets the same view.
        webkit_web_view_load_uri(self->m_view, uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void HostWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Quorix");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* HostWindow::on_automation_create_web_view(WebKitAutomationSession*, gpointer self)
{
    return static_cast<HostWindow*>(self)->m_view;
}

void HostWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_pointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto* self = static_cast<HostWindow*>(self_pointer);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), self);
    // A moment after the first page has loaded, so its first paint keeps the processor; the
    // next screens' code is then answered without decompressing.
    self->m_warm_source = g_timeout_add(k_warm_delay_ms, +[](gpointer self_pointer) {
        auto* self = static_cast<HostWindow*>(self_pointer);
        self->m_warm_source = 0;
        // The thread is started at most once, since the load handler disconnected itself before
        // this timer was scheduled.
        self->m_warmer = std::thread([&assets = self->m_assets] {
            // Below the page's own work in priority.
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
            // Only assets accepted by is_code_asset are decompressed; the count returned is only
            // logged.
            size_t kept = assets.warm(is_code_asset);
            g_debug("%zu scripts and style sheets decompressed ahead of use", kept);
        });
        return G_SOURCE_REMOVE;
    }, self);
}

void HostWindow::on_view_close(WebKitWebView*, gpointer self)
{
    auto* window = static_cast<HostWindow*>(self);
    // Destroying the window also quits the main loop; clearing m_window makes later window
    // operations and dialogs answer "The window is closed".
    if (window->m_window) {
        gtk_widget_destroy(window->m_window);
        window->m_window = nullptr;
    }
}

void HostWindow::dialog_open(const OpenDialogOptions& options, BridgeReply reply)
{
    if (!m_window) {
        reply(Result<Json>::failure("The window is closed"));
        return;
    }
    // One chooser serves both cases: folder selection or file opening, chosen by
    // options.directory.
    GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), GTK_WINDOW(m_window), action, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    if (!options.default_path.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path.c_str());
    // Filters are skipped when choosing folders.
    if (!options.directory) {
        for (const FileFilter& filter : options.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const std::string& extension : filter.extensions) {
                if (extension == "*") {
                    gtk_file_filter_add_pattern(gtk_filter, "*");
                    continue;
                }
                // Patterns match case-sensitively; accept the usual spellings of each extension.
                GString_ptr lower(g_ascii_strdown(extension.c_str(), -1));
                GString_ptr upper(g_ascii_strup(extension.c_str(), -1));
                GString_ptr lower_pattern(g_strconcat("*.", lower.get(), nullptr));
                GString_ptr upper_pattern(g_strconcat("*.", upper.get(), nullptr));
                gtk_file_filter_add_pattern(gtk_filter, lower_pattern.get());
                gtk_file_filter_add_pattern(gtk_filter, upper_pattern.get());
            }
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);
        }
    }

    struct Pending {
        BridgeReply reply;
        bool multiple;
    };
    // The reply lives on the heap because the response callback is a plain function; the
    // unique_ptr inside that callback deletes it after the one response.
    auto* pending = new Pending { std::move(reply), options.multiple };
    auto on_response = +[](GtkNativeDialog* dialog, gint response, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        // Any response but accept yields null; with multiple the value is the array of paths,
        // otherwise the first path or null when none was returned.
        Json result = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
            Json paths = Json::array();
            for (GSList* item = files; item; item = item->next)
                paths.push_back(static_cast<const char*>(item->data));
            g_slist_free_full(files, g_free);
            if (pending->multiple)
                result = paths;
            else if (!paths.empty())
                result = paths.front();
        }
        pending->reply(Result<Json>::success(result));
        // Not while the dialog is still handling the event that closed it: the key or button
        // release that follows would reach a destroyed widget.
        g_idle_add_full(G_PRIORITY_LOW, +[](gpointer dialog) {
            g_object_unref(dialog);
            return G_SOURCE_REMOVE;
        }, dialog, nullptr);
    };
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

Result<Json> HostWindow::window_start_dragging()
{
    if (!m_window)
        return Result<Json>::failure("The window is closed");
    if (!m_last_press.known)
        return Result<Json>::failure("No mouse button press to drag from");
    // The press is consumed, so one press starts at most one drag and a second call fails until
    // the button is pressed again.
    m_last_press.known = false;
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(m_last_press.button), m_last_press.root_x,
        m_last_press.root_y, m_last_press.time);
    return Result<Json>::success(nullptr);
}

Result<Json> HostWindow::window_toggle_maximize()
{
    if (!m_window)
        return Result<Json>::failure("The window is closed");
    if (gtk_window_is_maximized(GTK_WINDOW(m_window)))
        gtk_window_unmaximize(GTK_WINDOW(m_window));
    else
        gtk_window_maximize(GTK_WINDOW(m_window));
    return Result<Json>::success(nullptr);
}

Result<Json> HostWindow::window_title()
{
    if (!m_window)
        return Result<Json>::failure("The window is closed");
    const char* title = gtk_window_get_title(GTK_WINDOW(m_window));
    // A window without a title answers an empty string rather than null.
    return Result<Json>::success(Json(title ? title : ""));
}

Result<Json> HostWindow::window_set_title(const std::string& title)
{
    if (!m_window)
        return Result<Json>::failure("The window is closed");
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    return Result<Json>::success(nullptr);
}

Result<Json> HostWindow::window_close()
{
    if (!m_window)
        return Result<Json>::failure("The window is closed");
    // Asks the window to close the way its close button would; success is reported before any
    // resulting destroy happens.
    gtk_window_close(GTK_WINDOW(m_window));
    return Result<Json>::success(nullptr);
}

Result<Json> HostWindow::shell_open(const std::string& target)
{
    std::string uri;
    if (starts_with(target, "http://") || starts_with(target, "https://") || starts_with(target, "mailto:")) {
        uri = target;
    } else if (g_path_is_absolute(target.c_str())) {
        GString_ptr file_uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
        if (!file_uri)
            return Result<Json>::failure("Invalid path");
        uri = file_uri.get();
    } else {
        return Result<Json>::failure("Only absolute paths and http, https or mailto links can be opened");
    }
    GError* error = nullptr;
    // GLib's error text is dropped; the page sees only the target it asked to open.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        g_clear_error(&error);
        return Result<Json>::failure("No application can open " + target);
    }
    return Result<Json>::success(nullptr);
}

} // namespace quorix
