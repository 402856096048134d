// A small client of the W3C WebDriver HTTP API, enough to drive the host window.
import { spawn, spawnSync } from "node:child_process";
import net from "node:net";

const requestTimeoutMs = 20_000;

/** A free TCP port on the loopback interface. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Whether this process may hide folders from its children in a private mount namespace. */
export function canHideFolders() {
  return spawnSync("unshare", ["-m", "true"], { stdio: "ignore" }).status === 0;
}

/**
 * Starts WebKitWebDriver on `port`. With `hiddenFolder`, the driver and every browser it starts
 * run in a private mount namespace where that folder, if it exists, is an empty tmpfs.
 */
export function startDriver(port, hiddenFolder) {
  const command = hiddenFolder
    ? ["unshare", ["-m", "--propagation", "private", "sh", "-c",
        'if [ -d "$1" ]; then mount -t tmpfs quorix-hidden "$1" || exit 1; fi; exec WebKitWebDriver --port="$2"',
        "sh", hiddenFolder, String(port)]]
    : ["WebKitWebDriver", [`--port=${port}`]];
  // The host's debug lines (one per missed asset lookup) go to the driver's output.
  const env = { ...process.env, G_MESSAGES_DEBUG: "quorix" };
  const child = spawn(command[0], command[1], { detached: true, env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  return {
    child,
    output: () => output,
    /** Ends the driver and everything it started (its process group). */
    stop() {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {}
    },
    kill() {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {}
    },
  };
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(requestTimeoutMs),
  });
  const payload = await response.json();
  if (!response.ok) {
    const error = payload?.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error.error ?? response.status} ${error.message ?? ""}`);
  }
  return payload.value;
}

/** Waits until the driver answers its status request. */
export async function waitForDriver(port, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await call(`http://127.0.0.1:${port}`, "GET", "/status");
      if (status?.ready !== false) return;
    } catch {}
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start on port ${port}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** One WebDriver session on the host binary. */
export class Session {
  static async create(port, binary, args) {
    const base = `http://127.0.0.1:${port}`;
    const value = await call(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(base, value.sessionId, value.capabilities);
  }

  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  request(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  navigate(url) {
    return this.request("POST", "/url", { url });
  }

  url() {
    return this.request("GET", "/url");
  }

  run(script, ...args) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  runAsync(script, ...args) {
    return this.request("POST", "/execute/async", { script, args });
  }

  /** Calls a host command through the page's bridge object; never rejects. */
  invoke(command, args) {
    return this.runAsync(
      `const [command, args, done] = arguments;
       let pending;
       try { pending = window.__QUORIX_HOST__.invoke(command, args); }
       catch (error) { done({ ok: false, threw: true, error: String(error && error.message) }); return; }
       pending.then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: error && error.message, isError: error instanceof Error }));`,
      command,
      args,
    );
  }

  end() {
    return this.request("DELETE", "");
  }
}
