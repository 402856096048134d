#pragma once
// The agent's endpoints: runs and their streams, cancel, confirm, yolo, status, traces, speech,
// text transformation and profile generation.

#include "api/context.h"
#include "http/router.h"

namespace quorix::agent {

/// Registers /ai/agent/*, /ai/trace/*, /ai/speak/stream, /ai/transform and /profile/generate.
void register_agent_routes(http::Router& router, api::Context& ctx);

/// Forgets the agent's records of a deleted paper: its run traces, and its run if one is going.
void forget_paper(const std::string& paper_id);

/// Cancels every run and waits for their threads; call before the store closes.
void shutdown_agent();

}  // namespace quorix::agent
