// The yardstick for the host's start-up: a bare WebKitGTK window of the same size that loads
// one page from disk and reports its first paint the same way the host does.
//
// usage: QUORIX_REPORT_FIRST_PAINT=1 quorix_bench_bare_window <file.html>

#include "first_paint.h"

#include <cstdio>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv)
{
    if (!gtk_init_check(&argc, &argv) || argc != 2) {
        std::fputs("usage: quorix_bench_bare_window <file.html> (needs a display)\n", stderr);
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new();
    // Module scripts of a page opened from disk load only with file access granted.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    g_signal_connect(view, "load-changed", G_CALLBACK(quorix::report_first_paint_when_loaded), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    char* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (!uri) {
        std::fputs("quorix_bench_bare_window: the page path must be absolute\n", stderr);
        return 1;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
