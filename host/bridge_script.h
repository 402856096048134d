#pragma once

namespace quorix {

/// The name of the script message handler the bridge object posts to.
inline constexpr const char* k_bridge_handler = "quorixHost";

/// Injected at document start into the application's own pages: defines the bridge object
/// whose presence is host detection. Each call travels as one JSON text and is answered with
/// an envelope that resolves to the result or rejects with an Error carrying the error text.
inline constexpr const char* k_bridge_script = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quorixHost;
  if (!handler || typeof window.__QUORIX_HOST__ !== "undefined") return;
  const asError = (error) => (error instanceof Error ? error : new Error(String(error)));
  const invoke = (command, args) =>
    new Promise((resolve, reject) => {
      const message = JSON.stringify({ command, args });
      handler.postMessage(message).then((reply) => {
        let envelope;
        try {
          envelope = JSON.parse(reply);
        } catch (error) {
          reject(new Error("Malformed reply from the host"));
          return;
        }
        if (envelope.ok) resolve(envelope.value);
        else reject(new Error(envelope.error));
      }, (error) => reject(asError(error)));
    });
  Object.defineProperty(window, "__QUORIX_HOST__", {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();)JS";

} // namespace quorix
