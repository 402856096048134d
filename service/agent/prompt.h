#pragma once
// The system prompt of a run, built from the stored paper, the researcher's profile, the two
// memories and the editor's focus.

#include <string>

#include <nlohmann/json.hpp>

#include "store/blobs.h"
#include "store/store.h"

namespace quorix::agent {

/// `context` is the request's `AgentContext`; only its focus and selection fields are read, the
/// paper itself comes from the store.
std::string build_system_prompt(store::Store& store, store::Blobs& blobs, const std::string& user_id,
                                const store::Paper& paper, const nlohmann::json& context);

}  // namespace quorix::agent
