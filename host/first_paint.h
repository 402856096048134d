#pragma once

#include <cstdio>
#include <webkit2/webkit2.h>

namespace quorix {

// Start-up measurement for bench/host: once the first document has loaded, print the wall-clock
// time (epoch milliseconds) of its first contentful paint, or of its second rendered frame when
// the engine reports no paint entry within a second.
inline constexpr const char* k_first_paint_script = R"JS(
return await new Promise((resolve) => {
  let frameAt = 0;
  const report = (how, at) => resolve(how + " " + (performance.timeOrigin + at).toFixed(1));
  const paint = () => performance.getEntriesByName("first-contentful-paint")[0];
  if (paint()) return report("fcp", paint().startTime);
  try {
    new PerformanceObserver(() => { if (paint()) report("fcp", paint().startTime); })
      .observe({ type: "paint", buffered: true });
  } catch (error) {}
  requestAnimationFrame(() => requestAnimationFrame(() => { frameAt = performance.now(); }));
  setTimeout(() => report("frame", frameAt || performance.now()), 1000);
});
)JS";

inline void on_first_paint_measured(GObject* view, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        std::fprintf(stdout, "first-paint failed %s\n", error ? error->message : "");
        g_clear_error(&error);
    } else {
        char* text = jsc_value_to_string(value);
        std::fprintf(stdout, "first-paint %s\n", text);
        g_free(text);
        g_object_unref(value);
    }
    std::fflush(stdout);
}

/// Connect to "load-changed" of a view to report its first paint once.
inline void report_first_paint_when_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(report_first_paint_when_loaded), nullptr);
    webkit_web_view_call_async_javascript_function(view, k_first_paint_script, -1, nullptr, nullptr, nullptr,
        nullptr, on_first_paint_measured, nullptr);
}

} // namespace quorix
