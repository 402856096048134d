// Test harness: starts the real quorix-service on a temporary data folder and a free port,
// with the scripted model server and a CrossRef-protocol double, and speaks HTTP to it.

import { spawn } from "node:child_process";
import { createServer, request as httpRequest } from "node:http";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { once } from "node:events";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..", "..");
const bin = process.env.QUORIX_BIN ?? join(root, "build-test", "bin");

/** Starts a child process and resolves with the first line matching `pattern`. */
function startProcess(cmd, args, pattern, stream = "stdout", env = {}) {
  const child = spawn(cmd, args, { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
  let seen = "";
  const log = [];
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start: ${log.join("")}`)), 20000);
    const onData = (which) => (chunk) => {
      const text = chunk.toString();
      log.push(text);
      if (which !== stream) return;
      seen += text;
      const m = seen.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve({ child, match: m, log });
      }
    };
    child.stdout.on("data", onData("stdout"));
    child.stderr.on("data", onData("stderr"));
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${cmd} exited with ${code}: ${log.join("")}`));
    });
  });
}

/** A CrossRef-protocol double: /works/{doi} and /works?query=. `works` maps DOI -> record. */
export async function startCrossref({ works = {}, delays = {} } = {}) {
  const requests = [];
  const server = createServer(async (req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, "http://x");
    const delayMs = delays[decodeURIComponent(url.pathname.slice("/works/".length)).toLowerCase()];
    if (delayMs) await new Promise((r) => setTimeout(r, delayMs));
    if (res.destroyed) return;
    res.setHeader("content-type", "application/json");
    if (url.pathname.startsWith("/works/")) {
      const doi = decodeURIComponent(url.pathname.slice("/works/".length)).toLowerCase();
      const work = works[doi];
      if (!work) {
        res.statusCode = 404;
        res.end(JSON.stringify({ status: "error", message: "Resource not found." }));
        return;
      }
      res.end(JSON.stringify({ status: "ok", "message-type": "work", message: { DOI: doi, ...work } }));
      return;
    }
    if (url.pathname === "/works") {
      const q = (url.searchParams.get("query") ?? "").toLowerCase();
      const items = Object.entries(works)
        .filter(([, w]) => (w.title?.[0] ?? "").toLowerCase().includes(q))
        .map(([doi, w]) => ({ DOI: doi, ...w }));
      res.end(JSON.stringify({ status: "ok", message: { items } }));
      return;
    }
    res.statusCode = 404;
    res.end("{}");
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => new Promise((r) => server.close(r)) };
}

/** Starts the model double with a script object. */
export async function startModel(script) {
  const dir = mkdtempSync(join(tmpdir(), "quorix-model-"));
  const file = join(dir, "script.json");
  writeFileSync(file, JSON.stringify(script));
  const { child, match } = await startProcess("node", [join(root, "tools", "model-double.mjs"), "--script", file], /listening (http:\/\/\S+)/);
  const url = match[1];
  return {
    url: `${url}/v1`,
    requests: async () => (await fetch(`${url}/requests`)).json(),
    setScript: (next) => writeFileSync(file, JSON.stringify(next)),
    close: async () => {
      child.kill("SIGTERM");
      await once(child, "exit").catch(() => {});
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Starts quorix-service; `model` and `crossref` are the doubles (model may be null). */
export async function startService({ model, crossref, env = {} } = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), "quorix-agent-test-"));
  const args = ["--listen", "127.0.0.1:0", "--data-dir", dataDir];
  if (model) args.push("--llm-base-url", model.url, "--llm-api-key", "test-key", "--llm-model", "scripted");
  if (crossref) args.push("--crossref-url", crossref.url);
  const { child, match, log } = await startProcess(join(bin, "quorix-service"), args, /listening on (http:\/\/\S+?\/api)/, "stderr", {
    QUORIX_LLM_BASE_URL: "",
    ...env,
  });
  const base = match[1];
  return {
    base,
    log,
    dataDir,
    pid: child.pid,
    exited: () => child.exitCode !== null || child.signalCode !== null,
    close: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        const exit = once(child, "exit");
        child.kill("SIGTERM");
        await exit;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/**
 * One HTTP request on a fresh connection (no keep-alive pool, so each test's requests stand on
 * their own). `onData` receives the body as it streams; resolves at its end with status,
 * headers and the whole body.
 */
export function send(url, { method = "GET", headers = {}, body, onData, signal } = {}) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(url, { method, headers, agent: false, signal }, (res) => {
      const chunks = [];
      res.on("data", (chunk) => {
        chunks.push(chunk);
        onData?.(chunk, res.statusCode);
      });
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on("error", (e) => (e.name === "AbortError" ? resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }) : reject(e)));
    });
    req.on("error", (e) => (e.name === "AbortError" ? resolve({ status: 0, headers: {}, body: Buffer.alloc(0) }) : reject(e)));
    if (body !== undefined) req.write(body);
    req.end();
  });
}

let userCounter = 0;

/** A signed-in client of the service. */
export async function signUp(service) {
  const email = `agent-${process.pid}-${++userCounter}-${Date.now()}@example.org`;
  const res = await send(`${service.base}/auth/register`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ email, password: "correct horse", name: "Ada Researcher", institution: "Test Lab" }),
  });
  if (res.status !== 200) throw new Error(`register failed: ${res.status} ${res.body}`);
  const { token } = JSON.parse(res.body);
  return client(service, token);
}

function client(service, token) {
  const headers = (extra = {}) => ({ authorization: `Bearer ${token}`, ...extra });
  const api = async (method, path, body) => {
    const res = await send(`${service.base}${path}`, {
      method,
      headers: headers(body === undefined ? {} : { "content-type": "application/json" }),
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = res.body.toString();
    let json = null;
    try { json = JSON.parse(text); } catch { /* not JSON */ }
    return { status: res.status, json, text, headers: res.headers };
  };
  return {
    token,
    api,
    async createPaper(title = "A Study of Things") {
      const r = await api("POST", "/papers", { title });
      if (r.status >= 300) throw new Error(`create paper: ${r.status} ${r.text}`);
      return r.json.id;
    },
    async paper(id) {
      return (await api("GET", `/papers/${id}`)).json;
    },
    async addSection(paperId, title, content, order = 0, level = 1) {
      const r = await api("POST", `/papers/${paperId}/sections`, { num: String(order + 1), title, content, order, level });
      if (r.status >= 300) throw new Error(`add section: ${r.status} ${r.text}`);
      return r.json.id;
    },
    async upload(paperId, name, text) {
      const boundary = `----quorix${Date.now()}`;
      const body = Buffer.concat([
        Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: text/plain\r\n\r\n`),
        Buffer.from(text),
        Buffer.from(`\r\n--${boundary}--\r\n`),
      ]);
      const res = await send(`${service.base}/papers/${paperId}/files/upload`, {
        method: "POST",
        headers: headers({ "content-type": `multipart/form-data; boundary=${boundary}`, "content-length": body.length }),
        body,
      });
      if (res.status >= 300) throw new Error(`upload: ${res.status} ${res.body}`);
    },
    /** Opens an event stream; `events` fills as lines arrive; `done` resolves at its end. */
    openStream(method, path, body) {
      const controller = new AbortController();
      const events = [];
      const waiters = [];
      let status = 0;
      let buffer = "";
      const decoder = new TextDecoder();
      const done = send(`${service.base}${path}`, {
        method,
        headers: headers(body === undefined ? {} : { "content-type": "application/json" }),
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: controller.signal,
        onData: (chunk, code) => {
          status = code;
          if (code !== 200) return;
          buffer += decoder.decode(chunk, { stream: true });
          let nl;
          while ((nl = buffer.indexOf("\n")) >= 0) {
            const line = buffer.slice(0, nl).trim();
            buffer = buffer.slice(nl + 1);
            if (!line.startsWith("data: ")) continue;
            events.push(JSON.parse(line.slice(6)));
          }
          for (const w of [...waiters]) w();
        },
      }).then((res) => {
        status = res.status;
        for (const w of [...waiters]) w();
        return { status: res.status, body: res.body.toString() };
      });
      const stream = {
        events,
        done,
        get status() { return status; },
        abort: () => controller.abort(),
        /** Resolves with the first event satisfying `test` (waits for it). */
        async waitFor(test, timeoutMs = 15000) {
          const deadline = Date.now() + timeoutMs;
          for (;;) {
            const found = events.find(test);
            if (found) return found;
            if (Date.now() > deadline) throw new Error(`event not seen; got ${events.map((e) => e.type).join(", ")}`);
            await Promise.race([new Promise((r) => { waiters.push(r); setTimeout(r, 100); }), done.catch(() => {})]);
            waiters.length = 0;
          }
        },
      };
      return stream;
    },
    run(paperId, text, extra = {}) {
      const { context, ...flags } = extra;
      return this.openStream("POST", "/ai/agent/stream", {
        text, source: "keyboard", force: false, silent: false, yolo: false, ...flags,
        context: { paperId, paperTitle: "", ...(context ?? {}) },
      });
    },
    observe(paperId) {
      return this.openStream("GET", `/ai/agent/observe/${paperId}`);
    },
  };
}

/** The types of events, without delta/sentence/heartbeat/thinking/usage/step noise. */
export function mainTypes(events) {
  return events.map((e) => e.type).filter((t) => !["delta", "sentence", "heartbeat", "thinking", "usage.update", "step.start", "step.progress", "step.complete"].includes(t));
}
