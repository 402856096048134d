#pragma once

#include "assets.h"
#include "bridge_dispatch.h"
#include "commands.h"
#include "native_services.h"

#include <gtk/gtk.h>
#include <thread>
#include <webkit2/webkit2.h>

namespace quorix {

/// Start-up choices taken from the command line and environment.
struct HostOptions {
    /// Let WebKit's WebDriver drive the window: no start page, ephemeral storage.
    bool automation = false;
    /// Print the first paint time of the start page (used by bench/host).
    bool report_first_paint = false;
};

/// The window "main": a GTK window filled by a web view that shows the embedded screens,
/// with the window buttons drawn over the page's top-left corner. It also provides the
/// window-bound native services of the bridge.
class HostWindow final : public NativeServices {
public:
    HostWindow(AppState& state, const AssetTable& assets, HostOptions options);
    ~HostWindow() override;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    /// Shows the window and loads the landing page (not in automation mode).
    void open();

    void dialog_open(const OpenDialogOptions& options, BridgeReply reply) override;
    Result<Json> window_start_dragging() override;
    Result<Json> window_toggle_maximize() override;
    Result<Json> window_title() override;
    Result<Json> window_set_title(const std::string& title) override;
    Result<Json> window_close() override;
    Result<Json> shell_open(const std::string& target) override;

private:
    struct Press {
        bool known = false;
        guint button = 0;
        gint root_x = 0;
        gint root_y = 0;
        guint32 time = 0;
    };

    void create_web_context();
    void create_web_view();
    void create_window();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

    AppState& m_state;
    const AssetTable& m_assets;
    HostOptions m_options;
    BridgeDispatcher m_dispatcher;
    WebKitWebContext* m_context = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    WebKitWebView* m_view = nullptr;
    GtkWidget* m_window = nullptr;
    Press m_last_press;
    /// Decompresses the scripts and style sheets once the first page has loaded.
    std::thread m_warmer;
    guint m_warm_source = 0;
};

} // namespace quorix
