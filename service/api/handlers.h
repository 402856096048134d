#pragma once
// Route groups; each registers its endpoints on the router.

#include "api/context.h"
#include "http/router.h"

namespace quorix::api {

void register_auth_routes(http::Router& router, Context& ctx);
void register_key_routes(http::Router& router, Context& ctx);
void register_paper_routes(http::Router& router, Context& ctx);
void register_file_routes(http::Router& router, Context& ctx);
void register_conversation_routes(http::Router& router, Context& ctx);
void register_profile_routes(http::Router& router, Context& ctx);

}  // namespace quorix::api
