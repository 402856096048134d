#!/usr/bin/env node
// A scripted OpenAI-compatible chat-completions server for tests, benchmarks and the demo.
//
//   node tools/model-double.mjs --script FILE [--port N] [--host 127.0.0.1]
//
// Prints "listening http://HOST:PORT" once ready. Serves POST /v1/chat/completions (and
// /chat/completions), streaming when the request asks for it, with tool calls and usage.
// GET /requests answers every request body received so far; DELETE /requests forgets them.
//
// The script is JSON: { "runs": [ { "match": "text", "turns": [TURN, ...], "loop": false } ] }.
// A request belongs to the run whose "match" occurs in its latest user message that contains
// any run's match; the turn played is the number of assistant messages after that user message,
// so the server keeps no state between requests and any number of runs can share it. Past the
// last turn a run answers "Done." (or repeats its last turn when "loop" is true).
//
// TURN fields (all optional):
//   content     reply text, streamed in pieces of `chunk` characters (default 12)
//   reasoning   reasoning text sent before the content
//   tool_calls  [{ "name": "...", "arguments": {...} or "raw text", "id": "..." }]
//   usage       { "prompt_tokens", "completion_tokens", "total_tokens" } (default: counted)
//   delayMs     pause between streamed pieces; firstDelayMs before the first byte
//   status      answer this HTTP status with { "error": { "message": error } } instead
//   hang        never answer (until the client goes away)
//   stamp       when true, each content piece is "<epoch microseconds>;" (latency benchmarks)
// A run whose match is "*" takes any user message. The script's optional "works" map (DOI ->
// CrossRef work record) is served at GET /works/{doi} in CrossRef's format, so a demo can verify
// references without a network.
// Strings inside "arguments" may hold {{tool.N.path}} or {{last.path}}: the JSON of the N-th
// tool result of this run (or the latest one), followed along a dotted path whose parts are keys,
// indexes, or [key=value] selectors of an array item, e.g. {{tool.0.sections[title=Methods].id}}.

import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith("--") ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
// The script is read again for every request, so a test may rewrite it between runs.
const loadScript = () => (args.script ? JSON.parse(readFileSync(args.script, "utf8")) : { runs: [] });
const received = [];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowMicros = () => Math.round((performance.timeOrigin + performance.now()) * 1000);

function textOf(message) {
  if (typeof message?.content === "string") return message.content;
  if (Array.isArray(message?.content)) return message.content.map((p) => p?.text ?? "").join("");
  return "";
}

/** Picks the script run and the turn for a request's messages. */
export function pickTurn(messages) {
  const script = loadScript();
  const runs = script.runs ?? [];
  for (let i = messages.length - 1; i >= 0; i--) {
    if (messages[i]?.role !== "user") continue;
    const text = textOf(messages[i]);
    const run = runs.find((r) => r.match && text.includes(r.match)) ?? runs.find((r) => r.match === "*");
    if (!run) continue;
    const after = messages.slice(i + 1);
    const index = after.filter((m) => m.role === "assistant").length;
    const tools = after.filter((m) => m.role === "tool").map((m) => {
      try { return JSON.parse(textOf(m)); } catch { return textOf(m); }
    });
    const turns = run.turns ?? [];
    let turn = turns[index];
    if (!turn && run.loop && turns.length) turn = turns[turns.length - 1];
    return { turn: turn ?? { content: "Done." }, tools };
  }
  return { turn: { content: script.fallback ?? "OK" }, tools: [] };
}

function follow(value, path) {
  const parts = path.match(/\[[^\]]*\]|[^.[\]]+/g) ?? [];
  for (const part of parts) {
    if (value == null) return undefined;
    if (part.startsWith("[")) {
      const [key, want] = part.slice(1, -1).split("=");
      value = Array.isArray(value) ? value.find((item) => String(item?.[key]) === want) : undefined;
    } else {
      value = value[part];
    }
  }
  return value;
}

function fill(value, tools) {
  if (typeof value === "string") {
    return value.replace(/\{\{(tool\.(\d+)|last)\.?([^}]*)\}\}/g, (_, __, n, path) => {
      const source = n === undefined ? tools[tools.length - 1] : tools[Number(n)];
      const found = follow(source, path);
      return found === undefined ? "MISSING" : typeof found === "string" ? found : JSON.stringify(found);
    });
  }
  if (Array.isArray(value)) return value.map((v) => fill(v, tools));
  if (value && typeof value === "object") return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, fill(v, tools)]));
  return value;
}

function toolCallsOf(turn, tools) {
  return (turn.tool_calls ?? []).map((call, i) => ({
    id: call.id ?? `call_${Math.random().toString(36).slice(2, 10)}_${i}`,
    type: "function",
    function: {
      name: call.name ?? "",
      arguments: typeof call.arguments === "string" ? fill(call.arguments, tools) : JSON.stringify(fill(call.arguments ?? {}, tools)),
    },
  }));
}

function pieces(text, size) {
  const chars = Array.from(text);
  const out = [];
  for (let i = 0; i < chars.length; i += size) out.push(chars.slice(i, i + size).join(""));
  return out;
}

async function answer(req, res, body) {
  const { turn, tools } = pickTurn(body.messages ?? []);
  if (turn.firstDelayMs) await sleep(turn.firstDelayMs);
  if (turn.hang) return; // the client gives up or cancels
  if (turn.status) {
    res.writeHead(turn.status, { "content-type": "application/json" });
    res.end(JSON.stringify({ error: { message: turn.error ?? "scripted failure" } }));
    return;
  }
  const calls = toolCallsOf(turn, tools);
  const content = turn.content ?? "";
  const usage = turn.usage ?? {
    prompt_tokens: Math.ceil(JSON.stringify(body.messages ?? []).length / 4),
    completion_tokens: Math.ceil((content.length + JSON.stringify(calls).length) / 4),
  };
  usage.total_tokens ??= usage.prompt_tokens + usage.completion_tokens;
  const id = `chatcmpl-${Math.random().toString(36).slice(2)}`;
  const model = body.model ?? "scripted";
  const finish = calls.length ? "tool_calls" : "stop";

  if (!body.stream) {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({
      id, object: "chat.completion", model,
      choices: [{ index: 0, message: { role: "assistant", content, ...(calls.length ? { tool_calls: calls } : {}) }, finish_reason: finish }],
      usage,
    }));
    return;
  }
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache", connection: "keep-alive" });
  let closed = false;
  res.on("close", () => { closed = true; });
  const send = (delta, extra = {}) =>
    res.write(`data: ${JSON.stringify({ id, object: "chat.completion.chunk", model, choices: [{ index: 0, delta, finish_reason: null }], ...extra })}\n\n`);
  const pause = async () => { if (turn.delayMs) await sleep(turn.delayMs); };

  send({ role: "assistant", content: "" });
  for (const piece of pieces(turn.reasoning ?? "", turn.chunk ?? 12)) {
    if (closed) return;
    send({ reasoning_content: piece });
    await pause();
  }
  if (turn.stamp) {
    for (let i = 0; i < (turn.count ?? 100) && !closed; i++) {
      send({ content: `${nowMicros()};` });
      await pause();
    }
  } else {
    for (const piece of pieces(content, turn.chunk ?? 12)) {
      if (closed) return;
      send({ content: piece });
      await pause();
    }
  }
  calls.forEach((call, index) => {
    // Name first, then the arguments in two fragments, as real servers do.
    const a = call.function.arguments;
    const half = Math.floor(a.length / 2);
    send({ tool_calls: [{ index, id: call.id, type: "function", function: { name: call.function.name, arguments: "" } }] });
    send({ tool_calls: [{ index, function: { arguments: a.slice(0, half) } }] });
    send({ tool_calls: [{ index, function: { arguments: a.slice(half) } }] });
  });
  if (closed) return;
  res.write(`data: ${JSON.stringify({ id, object: "chat.completion.chunk", model, choices: [{ index: 0, delta: {}, finish_reason: finish }] })}\n\n`);
  res.write(`data: ${JSON.stringify({ id, object: "chat.completion.chunk", model, choices: [], usage })}\n\n`);
  res.end("data: [DONE]\n\n");
}

const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  if (req.method === "GET" && path.startsWith("/works/")) {
    const doi = decodeURIComponent(path.slice("/works/".length)).toLowerCase();
    const work = (loadScript().works ?? {})[doi];
    res.writeHead(work ? 200 : 404, { "content-type": "application/json" });
    res.end(JSON.stringify(work ? { status: "ok", "message-type": "work", message: { DOI: doi, ...work } } : { status: "error", message: "Resource not found." }));
    return;
  }
  if (path === "/requests") {
    if (req.method === "DELETE") received.length = 0;
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify(req.method === "DELETE" ? [] : received));
    return;
  }
  if (req.method !== "POST" || !/\/chat\/completions$/.test(path)) {
    res.writeHead(404, { "content-type": "application/json" });
    res.end(JSON.stringify({ error: { message: "not found" } }));
    return;
  }
  let raw = "";
  req.setEncoding("utf8");
  req.on("data", (d) => { raw += d; });
  req.on("end", () => {
    let body;
    try { body = JSON.parse(raw); } catch {
      res.writeHead(400, { "content-type": "application/json" });
      res.end(JSON.stringify({ error: { message: "body is not JSON" } }));
      return;
    }
    received.push({ authorization: req.headers.authorization ?? null, ...body });
    answer(req, res, body).catch((e) => { res.destroy(e); });
  });
});

server.listen(Number(args.port ?? 0), args.host ?? "127.0.0.1", () => {
  const { address, port } = server.address();
  process.stdout.write(`listening http://${address}:${port}\n`);
});
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => server.close(() => process.exit(0)));
