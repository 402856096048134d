#pragma once
// The loop of one run: ask the model, stream its reply as `delta` and `sentence` events, run the
// tools it calls, and repeat until it answers without tools, the step limit is reached, the run
// is cancelled or something fails. Runs on the run's own thread.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/model_client.h"
#include "agent/run.h"
#include "agent/trace.h"
#include "store/blobs.h"
#include "store/store.h"

namespace quorix::agent {

struct AgentSettings {
    ModelConfig model;
    std::string crossref_url = "https://api.crossref.org";
    int step_limit = 30;
    std::filesystem::path trace_dir;  // empty: traces are kept in memory only
    std::chrono::milliseconds confirm_limit = std::chrono::minutes(30);
    std::chrono::milliseconds heartbeat_every = std::chrono::milliseconds(1000);
};

/// The text of the error sent when no model is configured.
extern const char* const k_no_model_error;

/// Runs the whole agent loop for `run`; the caller keeps `trace` once the run has ended. `context` is the request's `AgentContext`; `replaced` is
/// the run that `force` cancelled, waited for before the first change. Never throws.
void run_agent(const AgentSettings& settings, store::Store& store, store::Blobs& blobs, Run& run, Trace& trace,
               const nlohmann::json& context, std::shared_ptr<Run> replaced);

/// One plain completion (no tools) for short jobs such as rewriting text. Returns the reply, or
/// an error text in `error`.
std::string complete_once(const ModelConfig& model, const std::string& system, const std::string& user,
                          std::optional<std::string>& error);

}  // namespace quorix::agent
