// Prints figures for the agent's streaming paths against the real service and the scripted model.
//   events/s from one run to 1 and to 1,000 observers
//   delay from a model token to the observers' `delta` (p50/p99) at 1,000 observers, read by
//   quorix_bench_observers (one epoll loop, a timestamp per read) and, for comparison, by this
//   Node process itself
//   resident memory per idle observer
//   time to the first audio byte of a 20-word sentence

import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { startService, startModel, signUp, send } from "../../service/agent/tests/harness.mjs";

const OBSERVERS = Number(process.env.BENCH_OBSERVERS ?? 1000);
const nowMicros = () => (performance.timeOrigin + performance.now()) * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const prose = "The annealed samples show a higher crystallinity. ".repeat(400); // 20,400 characters
const script = {
  runs: [
    { match: "BENCH-EVENTS", turns: [{ firstDelayMs: 3000, content: prose, chunk: 4 }] },
    // A model streaming 50 tokens a second, as hosted models do.
    { match: "BENCH-DELAY", turns: [{ firstDelayMs: 3000, stamp: true, count: 400, delayMs: 20 }] },
    { match: "BENCH-IDLE", turns: [{ hang: true }] },
  ],
};

function percentile(sorted, p) {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function rssKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(status.match(/VmRSS:\s+(\d+)/)[1]);
}

/** Opens `n` observers of the paper's active run; each counts events and records delta delays. */
async function observe(user, paperId, n, { stamps = false } = {}) {
  const observers = [];
  for (let i = 0; i < n; i++) {
    const o = { events: 0, first: 0, last: 0, delays: [], started: false, stream: null };
    // Lines are matched as text, not parsed, so the client's own work stays small next to the
    // service's (1,000 streams share one client process).
    o.stream = user.openStreamRaw(`/ai/agent/observe/${paperId}`, (line) => {
      const t = performance.now();
      if (!o.started && line.includes('"type":"run.start"')) o.started = true;
      const delta = line.includes('"type":"delta"');
      if (delta || line.includes('"type":"sentence"')) {
        if (!o.first) o.first = t;
        o.last = t;
        o.events++;
        if (stamps && delta) {
          const now = nowMicros();
          const m = line.match(/"text":"([0-9.;]+)"/);
          if (m) for (const part of m[1].split(";")) if (part) o.delays.push((now - Number(part)) / 1000);
        }
      }
    });
    observers.push(o);
    if (i % 50 === 49) await sleep(5);
  }
  while (!observers.every((o) => o.started)) await sleep(20);
  return observers;
}

/**
 * Runs the epoll observer client on `n` streams of the paper's active run. Resolves `ready` once
 * every stream has its run.start, and `result` with the client's summary when all streams end.
 */
function observeWithClient(service, user, paperId, n) {
  const url = new URL(service.base);
  const child = spawn(join(process.env.QUORIX_BIN, "quorix_bench_observers"),
    [url.hostname, url.port, `${url.pathname}/ai/agent/observe/${paperId}`, user.token, String(n)],
    { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  let markReady;
  const ready = new Promise((r) => { markReady = r; });
  child.stdout.on("data", (chunk) => {
    out += chunk.toString();
    if (out.startsWith("ready\n")) markReady();
  });
  const result = new Promise((resolve, reject) => {
    child.on("exit", (code) => {
      if (code !== 0) return reject(new Error(`quorix_bench_observers exited with ${code}`));
      resolve(JSON.parse(out.slice(out.indexOf("{"))));
    });
  });
  return { ready, result };
}

async function connect(model) {
  const service = await startService({ model });
  const user = await signUp(service);
  // A raw event reader on a fresh connection, calling back per event line (no event list kept).
  user.openStreamRaw = (path, onEvent) => {
    let buffer = "";
    const controller = new AbortController();
    const done = send(`${service.base}${path}`, {
      headers: { authorization: `Bearer ${user.token}` },
      signal: controller.signal,
      onData: (chunk) => {
        buffer += chunk.toString();
        let nl;
        while ((nl = buffer.indexOf("\n\n")) >= 0) {
          const line = buffer.slice(0, nl);
          buffer = buffer.slice(nl + 2);
          if (line.startsWith("data: ")) onEvent(line);
        }
      },
    });
    return { done, abort: () => controller.abort() };
  };
  return { service, user };
}

async function main() {
  const model = await startModel(script);
  const lines = [];
  const report = (label, value) => {
    lines.push(`${label.padEnd(58)} ${value}`);
    console.log(lines.at(-1));
  };
  console.log(`agent benchmarks (${OBSERVERS} observers, loopback, ${process.env.QUORIX_BIN})`);

  // Memory per idle observer, measured first on a fresh service so freed memory is not reused.
  {
    const { service, user } = await connect(model);
    const paperId = await user.createPaper();
    const run = user.run(paperId, "BENCH-IDLE wait");
    await run.waitFor((e) => e.type === "run.start");
    await sleep(500);
    const before = rssKiB(service.pid);
    const observers = await observe(user, paperId, OBSERVERS);
    await sleep(1000);
    const after = rssKiB(service.pid);
    report(`service RSS before / after ${OBSERVERS} idle observers (KiB)`, `${before} / ${after}`);
    report(`memory per idle observer (KiB)`, ((after - before) / OBSERVERS).toFixed(2));
    await user.api("POST", "/ai/agent/cancel", { paperId });
    await run.done;
    await Promise.all(observers.map((o) => o.stream.done));
    await service.close();
  }
  const { service, user } = await connect(model);

  // 1. Event fan-out.
  for (const n of [1, OBSERVERS]) {
    const paperId = await user.createPaper();
    const run = user.run(paperId, "BENCH-EVENTS go");
    await run.waitFor((e) => e.type === "run.start");
    const observers = await observe(user, paperId, n);
    await run.done;
    await Promise.all(observers.map((o) => o.stream.done));
    const perObserver = observers.map((o) => o.events / ((o.last - o.first) / 1000));
    const total = observers.reduce((sum, o) => sum + o.events, 0);
    const span = (Math.max(...observers.map((o) => o.last)) - Math.min(...observers.map((o) => o.first))) / 1000;
    report(`events/s to ${n} observer${n > 1 ? "s" : ""} (delta+sentence, per observer, median)`,
      Math.round(percentile(perObserver.sort((a, b) => a - b), 50)).toLocaleString("en-US"));
    report(`events/s to ${n} observer${n > 1 ? "s" : ""} (all observers together)`, Math.round(total / span).toLocaleString("en-US"));
    report(`  events per observer`, observers[0].events);
  }

  // 2. Token-to-observer delay at full fan-out, read by the epoll client.
  {
    const paperId = await user.createPaper();
    const run = user.run(paperId, "BENCH-DELAY go");
    await run.waitFor((e) => e.type === "run.start");
    const client = observeWithClient(service, user, paperId, OBSERVERS);
    await client.ready;
    await run.done;
    const { delaysMs, failed } = await client.result;
    report(`token -> observer delta delay at ${OBSERVERS} observers, p50 (ms)`, percentile(delaysMs, 50).toFixed(2));
    report(`token -> observer delta delay at ${OBSERVERS} observers, p99 (ms)`, percentile(delaysMs, 99).toFixed(2));
    report(`token -> observer delta delay at ${OBSERVERS} observers, max (ms)`, delaysMs.at(-1).toFixed(2));
    report(`  tokens measured (streams failed)`, `${delaysMs.length.toLocaleString("en-US")} (${failed})`);
  }

  // The same, read by this Node process (its own serial work on 1,000 sockets adds to the figure).
  {
    const paperId = await user.createPaper();
    const run = user.run(paperId, "BENCH-DELAY go");
    await run.waitFor((e) => e.type === "run.start");
    const observers = await observe(user, paperId, OBSERVERS, { stamps: true });
    await run.done;
    await Promise.all(observers.map((o) => o.stream.done));
    const delays = observers.flatMap((o) => o.delays).sort((a, b) => a - b);
    report(`  Node client: delay at ${OBSERVERS} observers, p50 (ms)`, percentile(delays, 50).toFixed(2));
    report(`  Node client: delay at ${OBSERVERS} observers, p99 (ms)`, percentile(delays, 99).toFixed(2));
    report(`  Node client: tokens measured`, delays.length.toLocaleString("en-US"));
  }

  // 3. Time to the first audio byte of a 20-word sentence.
  {
    const text = "The annealed titania samples showed markedly higher crystallinity and faster dye degradation than the untreated reference powder under ultraviolet light.";
    const times = [];
    for (let i = 0; i < 21; i++) {
      const start = performance.now();
      let first = 0;
      await send(`${service.base}/ai/speak/stream`, {
        method: "POST",
        headers: { authorization: `Bearer ${user.token}`, "content-type": "application/json" },
        body: JSON.stringify({ text }),
        onData: () => { if (!first) first = performance.now(); },
      });
      if (i > 0) times.push(first - start); // the first call also starts the engine
    }
    times.sort((a, b) => a - b);
    report(`first audio byte, ${text.split(" ").length}-word sentence, median (ms)`, percentile(times, 50).toFixed(1));
    report(`first audio byte, ${text.split(" ").length}-word sentence, p95 (ms)`, percentile(times, 95).toFixed(1));
  }

  await service.close();
  await model.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
