#pragma once

#include "commands.h"

#include <functional>
#include <string>
#include <vector>

namespace quorix {

/// A finished bridge call: the JSON result or an error text.
using BridgeReply = std::function<void(Result<Json>)>;

/// One filter of an open dialog: a label and the extensions it shows ("*" shows every file).
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

/// What the screens ask of the native open dialog.
struct OpenDialogOptions {
    std::string title;
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
    std::string default_path;
};

/// The window-bound operations of the bridge. The host window implements them with GTK;
/// tests substitute a recorder.
class NativeServices {
public:
    virtual ~NativeServices() = default;

    /// Answers null when cancelled, a path, or (with `multiple`) a list of paths.
    virtual void dialog_open(const OpenDialogOptions& options, BridgeReply reply) = 0;
    /// Starts moving the window with the pointer from the last button press.
    virtual Result<Json> window_start_dragging() = 0;
    virtual Result<Json> window_toggle_maximize() = 0;
    virtual Result<Json> window_title() = 0;
    virtual Result<Json> window_set_title(const std::string& title) = 0;
    virtual Result<Json> window_close() = 0;
    /// Opens an absolute path or an http, https or mailto link with the default handler.
    virtual Result<Json> shell_open(const std::string& target) = 0;
};

} // namespace quorix
