/*
 * Checks and runs bridge commands that arrive as JSON text. dispatch_message parses a {command,
 * args} object and passes it to call. call uses refusal to turn away unknown commands, commands
 * outside this dispatcher's grant set, and ill-typed arguments, then forwards to the app-state
 * functions or NativeServices. Every reply is a Result<Json> encoded as {"ok":true,"value":...} or
 * {"ok":false,"error":...}. read_file_bytes has a separate path that writes its byte array
 * straight into the reply text. A command runs only if it is both in the operation table and in
 * the grants.
 */
#include "bridge_dispatch.h"

#include <optional>

namespace quorix {

namespace {

// The argument types a rule can demand; each maps to a check in has_kind and a wording in
// kind_text.
enum class ArgKind { String, Boolean, Filters };

struct ArgRule {
    std::string_view name;
    ArgKind kind;
    bool required;
};

struct Operation {
    std::string_view name;
    std::vector<ArgRule> args;
};

const std::vector<Operation>& operations()
{
    // This single table drives known_operations and argument checking. A new command also needs a
    // branch in call and a place in a grant set before it can run.
    static const std::vector<Operation> table = {
        { "set_project_root", { { "dir", ArgKind::String, true } } },
        { "list_project_files", { { "dir", ArgKind::String, true } } },
        { "get_directory_state", { { "dir", ArgKind::String, true } } },
        { "read_file_bytes", { { "path", ArgKind::String, true } } },
        { "dialog_open",
            {
                { "title", ArgKind::String, false },
                { "directory", ArgKind::Boolean, false },
                { "multiple", ArgKind::Boolean, false },
                { "filters", ArgKind::Filters, false },
                { "defaultPath", ArgKind::String, false },
            } },
        { "window_start_dragging", {} },
        { "window_toggle_maximize", {} },
        { "window_title", {} },
        { "window_set_title", { { "title", ArgKind::String, true } } },
        { "window_close", {} },
        { "shell_open", { { "path", ArgKind::String, true } } },
    };
    return table;
}

const Operation* find_operation(std::string_view name)
{
    // A linear scan; the first entry with a matching name wins.
    for (const Operation& operation : operations()) {
        if (operation.name == name)
            return &operation;
    }
    return nullptr;
}

std::string_view kind_text(ArgKind kind)
{
    switch (kind) {
    case ArgKind::String:
        return "a string";
    case ArgKind::Boolean:
        return "a boolean";
    case ArgKind::Filters:
        return "a list of { name, extensions } filters";
    }
    // Reached only for a value outside the enum's named cases.
    return "a value";
}

// An empty list passes. Each filter must be an object with a string "name" and an array of strings
// under "extensions"; other keys in a filter are ignored.
bool is_filter_list(const Json& value)
{
    if (!value.is_array())
        return false;
    for (const Json& filter : value) {
        if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string()
            || !filter.contains("extensions") || !filter["extensions"].is_array())
            return false;
        for (const Json& extension : filter["extensions"]) {
            if (!extension.is_string())
                return false;
        }
    }
    return true;
}

bool has_kind(const Json& value, ArgKind kind)
{
    switch (kind) {
    case ArgKind::String:
        return value.is_string();
    case ArgKind::Boolean:
        return value.is_boolean();
    case ArgKind::Filters:
        return is_filter_list(value);
    }
    return false;
}

// The refusal text for the first missing or ill-typed argument, if any.
std::optional<std::string> check_arguments(const Operation& operation, const Json& args)
{
    std::string command(operation.name);
    if (!args.is_object())
        return "Arguments of command " + command + " must be a JSON object";
    // Only the listed arguments are checked; extra keys in `args` are accepted and ignored.
    for (const ArgRule& rule : operation.args) {
        std::string name(rule.name);
        auto found = args.find(name);
        // An optional argument given as null counts as absent.
        if (found == args.end() || (!rule.required && found->is_null())) {
            // A required argument sent as null is not treated as absent here; it reaches the kind
            // check and gets the "must be" message instead.
            if (rule.required)
                return "Missing argument " + name + " for command " + command;
            continue;
        }
        if (!has_kind(*found, rule.kind))
            return "Argument " + name + " for command " + command + " must be " + std::string(kind_text(rule.kind));
    }
    return std::nullopt;
}

Json file_list_json(const std::vector<FileInfo>& files)
{
    Json list = Json::array();
    for (const FileInfo& file : files)
        list.push_back(to_json(file));
    return list;
}

// Passes a failure's error text through unchanged and converts only a success value to Json.
template <typename T, typename Convert>
Result<Json> to_json_result(Result<T> result, Convert convert)
{
    if (!result)
        return Result<Json>::failure(result.error());
    return Result<Json>::success(convert(result.value()));
}

// Returns the fallback when the key is absent, null or of another type, which covers optional
// arguments sent as null.
std::string string_arg(const Json& args, const char* name, std::string fallback = {})
{
    auto found = args.find(name);
    return found != args.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool bool_arg(const Json& args, const char* name, bool fallback)
{
    auto found = args.find(name);
    return found != args.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

} // namespace

const std::set<std::string, std::less<>>& main_window_grants()
{
    // window_set_title and window_close are in the operation table but not here, so a dispatcher
    // built with these grants refuses them as not allowed in this window.
    static const std::set<std::string, std::less<>> grants = {
        "set_project_root",
        "list_project_files",
        "read_file_bytes",
        "get_directory_state",
        "dialog_open",
        "window_start_dragging",
        "window_toggle_maximize",
        "window_title",
        "shell_open",
    };
    return grants;
}

const std::set<std::string, std::less<>>& known_operations()
{
    // Built once from the operation table on first call, so it always matches the table's names.
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> all;
        for (const Operation& operation : operations())
            all.emplace(operation.name);
        return all;
    }();
    return names;
}

BridgeDispatcher::BridgeDispatcher(AppState& state, NativeServices& services, std::set<std::string, std::less<>> grants)
    : m_state(state)
    , m_services(services)
    , m_grants(std::move(grants))
{
}

void BridgeDispatcher::dispatch_message(std::string_view message, std::function<void(std::string)> reply)
{
    // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
    Json parsed = Json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        reply(encode_reply(Result<Json>::failure("Invalid bridge message")));
        return;
    }
    auto command_field = parsed.find("command");
    if (command_field == parsed.end() || !command_field->is_string()) {
        reply(encode_reply(Result<Json>::failure("Invalid bridge message: the command name must be a string")));
        return;
    }
    std::string command = command_field->get<std::string>();
    auto args_field = parsed.find("args");
    // A missing "args" becomes an empty object, so commands without arguments may omit it. A
    // non-object value is left for check_arguments to refuse.
    Json args = args_field == parsed.end() ? Json::object() : std::move(*args_field);

    // The byte-array fast path runs only after the request passes refusal. A refused request falls
    // through to call, which runs refusal again and replies with the same refusal text.
    if (command == "read_file_bytes" && !refusal(command, args)) {
        auto bytes = read_file_bytes(m_state, args["path"].get<std::string>());
        reply(bytes ? encode_bytes_reply(bytes.value()) : encode_reply(Result<Json>::failure(bytes.error())));
        return;
    }
    call(command, args, [reply = std::move(reply)](Result<Json> result) { reply(encode_reply(result)); });
}

std::optional<std::string> BridgeDispatcher::refusal(std::string_view command, const Json& args) const
{
    const Operation* operation = find_operation(command);
    if (!operation)
        return "Unknown command: " + std::string(command);
    if (!m_grants.contains(command))
        return "Command " + std::string(command) + " is not allowed in this window";
    return check_arguments(*operation, args);
}

void BridgeDispatcher::call(std::string_view command, const Json& args, BridgeReply reply)
{
    // Once this passes, every required argument exists with the right kind, so the .get calls
    // below do not meet a missing key or wrong type.
    if (auto refused = refusal(command, args)) {
        reply(Result<Json>::failure(*refused));
        return;
    }

    auto null_result = [](const std::monostate&) { return Json(nullptr); };
    if (command == "set_project_root") {
        reply(to_json_result(set_project_root(m_state, args["dir"].get<std::string>()), null_result));
    } else if (command == "list_project_files") {
        reply(to_json_result(list_project_files(m_state, args["dir"].get<std::string>()), file_list_json));
    } else if (command == "get_directory_state") {
        reply(to_json_result(get_directory_state(m_state, args["dir"].get<std::string>()), file_list_json));
    } else if (command == "read_file_bytes") {
        reply(to_json_result(read_file_bytes(m_state, args["path"].get<std::string>()),
            [](const std::vector<uint8_t>& bytes) { return Json(bytes); }));
    } else if (command == "dialog_open") {
        OpenDialogOptions options;
        options.title = string_arg(args, "title");
        options.directory = bool_arg(args, "directory", false);
        options.multiple = bool_arg(args, "multiple", false);
        options.default_path = string_arg(args, "defaultPath");
        // The elements were already checked by is_filter_list. A null "filters" passed the
        // optional check and is skipped here because it is not an array.
        if (auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
            for (const Json& filter : *filters)
                options.filters.push_back({ filter["name"].get<std::string>(), filter["extensions"].get<std::vector<std::string>>() });
        }
        // The reply callback is moved into the service instead of being called here.
        m_services.dialog_open(options, std::move(reply));
    } else if (command == "window_start_dragging") {
        reply(m_services.window_start_dragging());
    } else if (command == "window_toggle_maximize") {
        reply(m_services.window_toggle_maximize());
    } else if (command == "window_title") {
        reply(m_services.window_title());
    } else if (command == "window_set_title") {
        reply(m_services.window_set_title(args["title"].get<std::string>()));
    } else if (command == "window_close") {
        reply(m_services.window_close());
    } else if (command == "shell_open") {
        reply(m_services.shell_open(args["path"].get<std::string>()));
    } else {
        // Reached only by a command that is both in the table and granted but has no branch above.
        reply(Result<Json>::failure("Unknown command: " + std::string(command)));
    }
}

std::string encode_bytes_reply(const std::vector<uint8_t>& bytes)
{
    std::string text;
    // Reserves up to three digits and a comma per byte, plus room for the envelope.
    text.reserve(bytes.size() * 4 + 32);
    text += R"({"ok":true,"value":[)";
    char digits[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text.push_back(',');
        int value = bytes[i];
        int length = 0;
        // Digits are written by hand, from most to least significant. For byte 105 this gives '1'
        // (105/100), '0' (105/10%10) and '5' (105%10); for byte 7 only '7' is written.
        if (value >= 100)
            digits[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10)
            digits[length++] = static_cast<char>('0' + value / 10 % 10);
        digits[length++] = static_cast<char>('0' + value % 10);
        text.append(digits, static_cast<size_t>(length));
    }
    text += "]}";
    return text;
}

std::string encode_reply(const Result<Json>& result)
{
    Json envelope = Json::object();
    // The envelope carries "value" on success and "error" on failure, never both.
    envelope["ok"] = result.ok();
    if (result.ok())
        envelope["value"] = result.value();
    else
        envelope["error"] = result.error();
    // Text that is not valid UTF-8 is replaced rather than failing the whole reply.
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace quorix
