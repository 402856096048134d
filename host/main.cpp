/*
 * Reads start-up choices, checks that a display opens and that the embedded assets hold the
 * landing page, then opens the host window and runs the GTK main loop until it quits.
 */
#include "assets.h"
#include "commands.h"
#include "host_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    quorix::HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            options.automation = true;
    }
    const char* report = std::getenv("QUORIX_REPORT_FIRST_PAINT");
    // Any non-empty value other than "0" turns reporting on: "1" or "yes" do, while unset, "" or
    // "0" do not.
    options.report_first_paint = report && *report && std::strcmp(report, "0") != 0;

    // The project root lives only in memory: every launch starts unlinked.
    quorix::AppState state;

    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("error while running Quorix: cannot open a display\n", stderr);
        return EXIT_FAILURE;
    }
    const quorix::AssetTable& assets = quorix::AssetTable::embedded();
    if (!assets.contains("index.html")) {
        std::fputs("error while running Quorix: the asset table holds no landing page\n", stderr);
        return EXIT_FAILURE;
    }

    quorix::HostWindow window(state, assets, options);
    window.open();
    gtk_main();
    return EXIT_SUCCESS;
}
