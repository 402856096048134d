/*
 * Drives the bridge dispatcher two ways: call passes a command name and JSON arguments and gets a
 * Result through a callback, while dispatch_message takes the text the page sends and answers with
 * a JSON envelope text. A recorder stands in for the window so each test sees which native
 * operations were reached, and the dispatcher gets the main window's grants. The last tests pin
 * down the envelope text itself, including the byte-array encoder.
 */
#include "bridge_dispatch.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

using quorix::BridgeDispatcher;
using quorix::BridgeReply;
using quorix::Json;
using quorix::Result;
using quorix::testing::TempFolder;

namespace {

// Records what the window would have been asked to do.
class RecordingServices final : public quorix::NativeServices {
public:
    // The reply is stored, not called, so the test decides when the dialog answers; until then the
    // caller sees no reply.
    void dialog_open(const quorix::OpenDialogOptions& options, BridgeReply reply) override
    {
        dialogs.push_back(options);
        pending_dialog = std::move(reply);
    }
    Result<Json> window_start_dragging() override { return record("window_start_dragging"); }
    Result<Json> window_toggle_maximize() override { return record("window_toggle_maximize"); }
    // Returns the stored title, which window_set_title would change; the refusal test checks it
    // stays Quorix.
    Result<Json> window_title() override
    {
        calls.push_back("window_title");
        return Result<Json>::success(title);
    }
    Result<Json> window_set_title(const std::string& new_title) override
    {
        title = new_title;
        return record("window_set_title");
    }
    Result<Json> window_close() override { return record("window_close"); }
    Result<Json> shell_open(const std::string& target) override { return record("shell_open " + target); }

    std::vector<std::string> calls;
    std::vector<quorix::OpenDialogOptions> dialogs;
    BridgeReply pending_dialog;
    std::string title = "Quorix";

private:
    // Every other operation logs its name, with the target for shell_open, and succeeds with null.
    Result<Json> record(std::string call)
    {
        calls.push_back(std::move(call));
        return Result<Json>::success(nullptr);
    }
};

// Counts replies as well as keeping the last one, so a test can tell a single answer from none, as
// with a pending dialog, or from several.
struct Outcome {
    int replies = 0;
    bool ok = false;
    Json value;
    std::string error;
};

class Bridge : public ::testing::Test {
protected:
    // The outcome only shows replies given before call returns; a dialog still waiting shows zero.
    Outcome call(std::string_view command, const Json& args)
    {
        Outcome outcome;
        dispatcher.call(command, args, [&](Result<Json> result) { record(outcome, result); });
        return outcome;
    }

    // Sends a message as the page does and decodes the envelope it answers with.
    Outcome message(std::string_view text)
    {
        Outcome outcome;
        // at throws when the envelope lacks ok, value or error, so a wrong shape fails the test
        // instead of reading defaults.
        dispatcher.dispatch_message(text, [&](const std::string& reply) {
            Json envelope = Json::parse(reply);
            ++outcome.replies;
            outcome.ok = envelope.at("ok").get<bool>();
            if (outcome.ok)
                outcome.value = envelope.at("value");
            else
                outcome.error = envelope.at("error").get<std::string>();
        });
        return outcome;
    }

    static void record(Outcome& outcome, const Result<Json>& result)
    {
        ++outcome.replies;
        outcome.ok = result.ok();
        if (result.ok())
            outcome.value = result.value();
        else
            outcome.error = result.error();
    }

    quorix::AppState state;
    RecordingServices services;
    // The grants decide which known commands this window may run; window_set_title and
    // window_close are refused below.
    BridgeDispatcher dispatcher { state, services, quorix::main_window_grants() };
};

} // namespace

TEST_F(Bridge, RefusesBadCallsWithATextAndNoEffect)
{
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    // The texts show the checks: the command must exist and be granted, its arguments must be an
    // object, then each required argument present and typed. A null dir counts as the wrong type,
    // not as missing; set_project_root wants dir, so a path argument leaves it missing. Each
    // filter needs a name and a list of string extensions.
    const Case cases[] = {
        { "no_such_command", Json::object(), "Unknown command: no_such_command" },
        { "", Json::object(), "Unknown command: " },
        { "window_set_title", Json { { "title", "Hacked" } }, "Command window_set_title is not allowed in this window" },
        { "window_close", Json::object(), "Command window_close is not allowed in this window" },
        { "list_project_files", Json::array(), "Arguments of command list_project_files must be a JSON object" },
        { "list_project_files", Json("dir"), "Arguments of command list_project_files must be a JSON object" },
        { "list_project_files", Json(nullptr), "Arguments of command list_project_files must be a JSON object" },
        { "list_project_files", Json::object(), "Missing argument dir for command list_project_files" },
        { "list_project_files", Json { { "dir", 5 } }, "Argument dir for command list_project_files must be a string" },
        { "get_directory_state", Json { { "dir", nullptr } }, "Argument dir for command get_directory_state must be a string" },
        { "set_project_root", Json { { "path", "/tmp" } }, "Missing argument dir for command set_project_root" },
        { "read_file_bytes", Json { { "path", Json::array() } }, "Argument path for command read_file_bytes must be a string" },
        { "dialog_open", Json { { "directory", "yes" } }, "Argument directory for command dialog_open must be a boolean" },
        { "dialog_open", Json { { "title", 1 } }, "Argument title for command dialog_open must be a string" },
        { "dialog_open", Json { { "filters", Json::array({ Json { { "name", "Data" } } }) } },
            "Argument filters for command dialog_open must be a list of { name, extensions } filters" },
        { "dialog_open", Json { { "filters", Json::array({ Json { { "name", "Data" }, { "extensions", Json::array({ 1 }) } } }) } },
            "Argument filters for command dialog_open must be a list of { name, extensions } filters" },
        { "shell_open", Json::object(), "Missing argument path for command shell_open" },
    };
    for (const Case& c : cases) {
        auto outcome = call(c.command, c.args);
        EXPECT_EQ(outcome.replies, 1) << c.command;
        EXPECT_FALSE(outcome.ok) << c.command;
        EXPECT_EQ(outcome.error, c.error) << c.command << " " << c.args.dump();
    }
    // None of the refused calls reached the window, changed its title or linked a project folder.
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(services.dialogs.empty());
    EXPECT_EQ(services.title, "Quorix");
    EXPECT_FALSE(state.root().has_value());
}

TEST_F(Bridge, MalformedMessagesAreRefused)
{
    struct Case {
        std::string text;
        std::string error;
    };
    // Text that isn't a JSON object gets the bare message, an object without a string command the
    // longer one, and bad args the same text as call. Well-formed requests with no folder linked
    // stop at "No project folder set", even with a NUL in the path or a 1 MiB dir. The NUL in the
    // command name survives into the 22-byte error.
    const Case cases[] = {
        { "", "Invalid bridge message" },
        { "not json", "Invalid bridge message" },
        { "[1,2]", "Invalid bridge message" },
        { "\"list_project_files\"", "Invalid bridge message" },
        { R"({"args":{}})", "Invalid bridge message: the command name must be a string" },
        { R"({"command":7,"args":{}})", "Invalid bridge message: the command name must be a string" },
        { R"({"command":"list_project_files","args":[]})", "Arguments of command list_project_files must be a JSON object" },
        { R"({"command":"list_project_files","args":"x"})", "Arguments of command list_project_files must be a JSON object" },
        { R"({"command":"list_project_files","args":{"dir":""}})", "No project folder set" },
        { R"({"command":"read_file_bytes","args":{"path":"a\u0000b"}})", "No project folder set" },
        { R"({"command":"nope\u0000","args":{}})", std::string("Unknown command: nope\0", 22) },
        { std::string(R"({"command":"list_project_files")") + ",\"args\":{\"dir\":\"" + std::string(1 << 20, 'x') + "\"}}",
            "No project folder set" },
    };
    for (const Case& c : cases) {
        auto outcome = message(c.text);
        // Each message must be answered exactly once, failure or not.
        EXPECT_EQ(outcome.replies, 1) << c.text.substr(0, 60);
        EXPECT_FALSE(outcome.ok) << c.text.substr(0, 60);
        EXPECT_EQ(outcome.error, c.error) << c.text.substr(0, 60);
    }
}

TEST_F(Bridge, MissingArgsCountAsAnEmptyObject)
{
    // With no args field the command runs as if given an empty object.
    auto outcome = message(R"({"command":"window_start_dragging"})");
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(services.calls, (std::vector<std::string> { "window_start_dragging" }));
}

TEST_F(Bridge, ProjectCommandsRunThroughTheBridge)
{
    // The CSV holds bytes 1 and 255 so the reply shows both ends of the byte range; the text file
    // is empty.
    TempFolder folder;
    folder.write("b.csv", "\x01\xff");
    folder.write("a.txt", "");

    // Before a folder is linked, file commands fail.
    auto before = call("read_file_bytes", Json { { "path", "b.csv" } });
    EXPECT_EQ(before.error, "No project folder set");

    // Linking goes through the page's message route and answers null.
    auto linked = message(R"({"command":"set_project_root","args":{"dir":")" + folder.path().string() + R"("}})");
    ASSERT_TRUE(linked.ok) << linked.error;
    EXPECT_TRUE(linked.value.is_null());

    auto listed = call("list_project_files", Json { { "dir", "" } });
    ASSERT_TRUE(listed.ok) << listed.error;
    // The test expects a.txt before b.csv although it was written second; each entry carries name,
    // relative path, size in bytes and extension without the dot.
    EXPECT_EQ(listed.value.dump(),
        R"([{"name":"a.txt","path":"a.txt","size":0,"extension":"txt"},)"
        R"({"name":"b.csv","path":"b.csv","size":2,"extension":"csv"}])");
    // An empty dir and "." list the same folder.
    EXPECT_EQ(call("get_directory_state", Json { { "dir", "." } }).value, listed.value);

    auto bytes = call("read_file_bytes", Json { { "path", "b.csv" } });
    ASSERT_TRUE(bytes.ok);
    EXPECT_EQ(bytes.value.dump(), "[1,255]");
    EXPECT_EQ(call("read_file_bytes", Json { { "path", "a.txt" } }).value.dump(), "[]");
    // A path leading out of the folder answers "File not found".
    EXPECT_EQ(call("read_file_bytes", Json { { "path", "../x" } }).error, "File not found");

    // The page's own route to the same commands.
    EXPECT_EQ(message(R"({"command":"read_file_bytes","args":{"path":"b.csv"}})").value.dump(), "[1,255]");
    EXPECT_EQ(message(R"({"command":"read_file_bytes","args":{"path":"a.txt"}})").value.dump(), "[]");
    EXPECT_EQ(message(R"({"command":"read_file_bytes","args":{"path":"../x"}})").error, "File not found");
    // A missing required argument is reported with the same text on the message route.
    EXPECT_EQ(message(R"({"command":"read_file_bytes","args":{}})").error, "Missing argument path for command read_file_bytes");
    EXPECT_EQ(message(R"({"command":"list_project_files","args":{"dir":""}})").value, listed.value);
}

TEST_F(Bridge, OpenDialogOptionsAndLateReply)
{
    Outcome outcome;
    // A multi-file picker with a data filter and a catch-all "*" filter.
    Json args = {
        { "title", "Select characterization data files" },
        { "directory", false },
        { "multiple", true },
        { "filters",
            Json::array({ Json { { "name", "Data Files" }, { "extensions", Json::array({ "pdf", "csv" }) } },
                Json { { "name", "All Files" }, { "extensions", Json::array({ "*" }) } } }) },
    };
    dispatcher.call("dialog_open", args, [&](Result<Json> result) { Bridge::record(outcome, result); });
    ASSERT_EQ(services.dialogs.size(), 1u);
    const auto& options = services.dialogs[0];
    EXPECT_EQ(options.title, "Select characterization data files");
    EXPECT_FALSE(options.directory);
    EXPECT_TRUE(options.multiple);
    ASSERT_EQ(options.filters.size(), 2u);
    EXPECT_EQ(options.filters[0].name, "Data Files");
    EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string> { "pdf", "csv" }));
    EXPECT_EQ(options.filters[1].extensions, (std::vector<std::string> { "*" }));
    // The dialog has been asked but has not answered, so the caller has no reply yet.
    EXPECT_EQ(outcome.replies, 0);

    // Answering later delivers the paths to the original callback, exactly once.
    services.pending_dialog(Result<Json>::success(Json::array({ "/home/r/a.csv" })));
    EXPECT_EQ(outcome.replies, 1);
    EXPECT_EQ(outcome.value, Json::array({ "/home/r/a.csv" }));

    // Here a null title counts as absent and becomes an empty title, unlike the null dir refused
    // above; multiple defaults to false.
    auto folder = call("dialog_open", Json { { "directory", true }, { "title", nullptr } });
    EXPECT_EQ(folder.replies, 0);
    ASSERT_EQ(services.dialogs.size(), 2u);
    EXPECT_TRUE(services.dialogs[1].directory);
    EXPECT_FALSE(services.dialogs[1].multiple);
    EXPECT_EQ(services.dialogs[1].title, "");
}

TEST_F(Bridge, GrantedWindowOperationsReachTheWindow)
{
    EXPECT_TRUE(call("window_start_dragging", Json::object()).ok);
    EXPECT_TRUE(call("window_toggle_maximize", Json::object()).ok);
    EXPECT_EQ(call("window_title", Json::object()).value, "Quorix");
    EXPECT_TRUE(call("shell_open", Json { { "path", "https://example.org" } }).ok);
    // Granted operations reach the window in call order; shell_open passes its path argument as
    // the target.
    EXPECT_EQ(services.calls, (std::vector<std::string> { "window_start_dragging", "window_toggle_maximize",
                                  "window_title", "shell_open https://example.org" }));
}

TEST_F(Bridge, EveryGrantNamesAKnownOperation)
{
    // Grants may only name known operations; window_set_title is known and implemented by the
    // window but not granted to it.
    for (const std::string& name : quorix::main_window_grants())
        EXPECT_TRUE(quorix::known_operations().contains(name)) << name;
    EXPECT_FALSE(quorix::main_window_grants().contains("window_set_title"));
}

TEST(BridgeReplyText, BytesAreWrittenAsTheGeneralEncoderWouldWriteThem)
{
    // Cases cover no bytes, a zero, the points where a number gains a digit (9/10, 99/100), 255,
    // then every value from 0 to 255; the byte encoder must produce exactly the text of encoding a
    // JSON array.
    std::vector<std::vector<uint8_t>> cases = { {}, { 0 }, { 9, 10, 99, 100, 255 } };
    std::vector<uint8_t> every_value;
    for (int value = 0; value < 256; ++value)
        every_value.push_back(static_cast<uint8_t>(value));
    cases.push_back(every_value);
    for (const auto& bytes : cases)
        EXPECT_EQ(quorix::encode_bytes_reply(bytes), quorix::encode_reply(Result<Json>::success(Json(bytes))));
}

TEST(BridgeReplyText, EncodesResultsAndErrors)
{
    // The envelope carries ok with value on success, a null value included, and ok with error on
    // failure.
    EXPECT_EQ(quorix::encode_reply(Result<Json>::success(Json::array({ 1, 2 }))), R"({"ok":true,"value":[1,2]})");
    EXPECT_EQ(quorix::encode_reply(Result<Json>::success(nullptr)), R"({"ok":true,"value":null})");
    EXPECT_EQ(quorix::encode_reply(Result<Json>::failure("Access denied")), R"({"ok":false,"error":"Access denied"})");
    // Invalid UTF-8 in an error text must not break the reply.
    EXPECT_EQ(quorix::encode_reply(Result<Json>::failure("Unknown command: \xff")),
        "{\"ok\":false,\"error\":\"Unknown command: \xEF\xBF\xBD\"}");
    EXPECT_EQ(quorix::encode_reply(Result<Json>::failure(std::string("a\0b", 3))), R"({"ok":false,"error":"a\u0000b"})");
}
