#pragma once

#include "api/context.h"
#include "http/router.h"

namespace quorix::api {

/// Registers every route of the service below "/api".
void register_routes(http::Router& router, Context& ctx);

}  // namespace quorix::api
