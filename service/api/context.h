#pragma once
// What every handler can reach: settings, the store and the blob folder.

#include "config.h"
#include "http/message.h"
#include "store/blobs.h"
#include "store/store.h"

namespace quorix::api {

struct Context {
  const Config& config;
  store::Store& store;
  store::Blobs& blobs;
};

}  // namespace quorix::api
