// Agent benchmark: an open paper of 100 sections receives a run of 5,000 events in the shapes
// the writing service sends (steps, reasoning, tool calls, section rewrites, focus, usage, plan,
// reply text and sentences). Measures
//   1. apply rate: events per second when the recorded run arrives as fast as the socket allows,
//      with frame times meanwhile;
//   2. frame times while the rewrites' typing reveals then play, the run held open for five
//      seconds before its end arrives (the end of a run finishes every reveal at once);
//   3. a stress run: the same events paced over ten seconds, 500 a second, which is 52 section
//      rewrites a second (a real run writes one every few seconds), each scrolling the page;
//   4. JS heap after each of 20 consecutive runs in one page.
// The screens come from the built export; paper and conversation come from in-page answers to the
// service calls, and the run streams from a local server, so only the editor and its agent are timed.
import { answerApi, cors, frameLine, launchChromium, ms, printLoad, serveExport } from "../lib/page.mjs";

const outDir = process.argv[2];

const words = "vent microbe sulfide chemosynthesis community sample depth plume mineral temperature gradient flux carbon fixation".split(" ");
const prose = (n, seed) => Array.from({ length: n }, (_, i) => words[(i * 5 + seed) % words.length]).join(" ");

function paper() {
  const sections = Array.from({ length: 100 }, (_, i) => ({ id: `s${i}`, num: String(i + 1), title: `Section ${i + 1}`, content: prose(180, i), parent_id: null, level: 1 }));
  return { id: "bench", title: "Agent benchmark paper", authors: ["A"], sections, blocks: [], references: [] };
}

/** One run of `total` events; ids are unique per run so no event is taken for a duplicate. */
function recordedRun(runNo, total) {
  const runId = `run-${runNo}`;
  const events = [{ type: "run.start", runId, instruction: `Revise the paper ${runNo}`, source: "web" }];
  let turn = 0;
  while (events.length < total - 4) {
    turn++;
    const step = `${runId}-s${turn}`;
    const turnId = `${runId}-t${turn}`;
    events.push({ type: "step.start", runId, stepId: step, name: "Working" });
    events.push({ type: "heartbeat", runId, turn, elapsedMs: 1200 });
    events.push({ type: "thinking", runId, text: `Turn ${turn}: ${prose(30, turn)}` });
    for (let k = 0; k < 4 && events.length < total - 12; k++) {
      const section = `s${(turn * 4 + k) % 100}`;
      const callId = `${runId}-c${turn}-${k}`;
      events.push({ type: "tool.preparing", runId, callId, toolName: "chunk_replace" });
      events.push({ type: "tool.call", runId, callId, toolName: "chunk_replace", input: { id: section, content: prose(60, turn + k) } });
      events.push({ type: "focus.section", runId, sectionId: section });
      events.push({ type: "section.edit", runId, sectionId: section, newContent: prose(185, turn * 3 + k), updatedAt: "t" });
      events.push({ type: "tool.result", runId, callId, success: true, summary: "Replaced", durationMs: 12 });
    }
    events.push({ type: "usage.update", runId, promptTokens: 1000 * turn, completionTokens: 200, totalTokens: 1000 * turn + 200 });
    for (let d = 0; d < 12 && events.length < total - 6; d++) events.push({ type: "delta", runId, turnId, text: `${prose(3, d)} ` });
    events.push({ type: "sentence", runId, turnId, idx: 0, text: prose(12, turn) + "." });
    if (turn % 10 === 1) events.push({ type: "todos.update", runId, timestamp: new Date().toISOString(), todos: [{ id: "1", content: "Revise", status: "in_progress" }] });
    events.push({ type: "step.complete", runId, stepId: step, result: "4 tool calls" });
  }
  while (events.length < total - 4) events.push({ type: "heartbeat", runId, turn, elapsedMs: 100 });
  events.push({ type: "todos.update", runId, timestamp: new Date().toISOString(), todos: [{ id: "end", content: RECORDING_END, status: "completed" }] });
  events.push({ type: "run.reflecting", runId });
  events.push({ type: "reflect.result", runId, shouldContinue: false, reason: "The task is complete" });
  events.push({ type: "run.complete", runId, summary: `**Done** with run ${runNo}.` });
  return events.map((e, i) => ({ ...e, id: `${runId}-e${i}` }));
}

/** The last task plan item before the run's end: once it shows, every recorded event is applied. */
const RECORDING_END = "End of the recording.";
/** The run's end waits for `hold` when set: the reveals play meanwhile. */
const bench = { total: 5000, paceMs: 0, batch: 50, documentEvents: true, hold: null };
const DOCUMENT_TYPES = new Set(["section.edit", "focus.section"]);
let runNo = 0;

/** Streams a recorded run to the page in place of the service's /ai/agent/stream. */
async function streamRun(req, res) {
  if (!req.url.startsWith("/bench-stream")) return false;
  if (req.method === "OPTIONS") {
    res.writeHead(204, cors).end();
    return true;
  }
  req.resume();
  runNo++;
  const events = recordedRun(runNo, bench.total).filter((e) => bench.documentEvents || !DOCUMENT_TYPES.has(e.type));
  res.writeHead(200, { ...cors, "content-type": "text/event-stream", "cache-control": "no-store" });
  const send = async (part) => {
    for (let i = 0; i < part.length; i += bench.batch) {
      res.write(part.slice(i, i + bench.batch).map((e) => `data: ${JSON.stringify(e)}\n`).join(""));
      await new Promise((r) => (bench.paceMs ? setTimeout(r, bench.paceMs) : setImmediate(r)));
    }
  };
  const end = events.findIndex((e) => e.todos?.[0]?.content === RECORDING_END) + 1;
  await send(events.slice(0, end));
  if (bench.hold) await bench.hold;
  await send(events.slice(end));
  res.end();
  return true;
}

const { server, origin } = await serveExport(outDir, streamRun);
const browser = await launchChromium(["--enable-precise-memory-info"]);
const thePaper = paper();

async function openEditor() {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await answerApi(page, (url) => {
    if (url.endsWith("/ai/agent/stream")) return (route) => route.continue({ url: `${origin}/bench-stream` });
    if (url.endsWith("/papers/bench")) return thePaper;
    if (url.endsWith("/files")) return { projectFiles: [] };
    if (url.includes("/ai/conversation/")) return { turns: [] };
    if (url.includes("/ai/agent/status/")) return { active: false };
    return {};
  });
  await page.goto(`${origin}/404.html`);
  await page.evaluate(() => localStorage.setItem("token", "bench-token"));
  await page.goto(`${origin}/editor?id=bench`);
  await page.waitForSelector("[data-testid=thread-panel] textarea:not([disabled])");
  await page.waitForFunction(() => document.querySelectorAll(".ed-chunk").length >= 100);
  return page;
}

/** Records every display frame's length into window.__bench.frames until `done` is set. */
function recordFrames() {
  const w = window;
  w.__bench = { frames: [], marks: [], done: 0, start: 0, applied: 0 };
  let last = performance.now();
  const tick = (t) => {
    w.__bench.frames.push(t - last);
    last = t;
    if (!w.__bench.done) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

/**
 * Sends an instruction and answers the time to apply the recorded events, the whole run's
 * duration, and the frame times until each of those points.
 */
async function timedRun(page, instruction, playMs = 0) {
  let release = () => {};
  bench.hold = playMs ? new Promise((r) => (release = r)) : null;
  await page.evaluate(recordFrames);
  await page.evaluate((end) => {
    const w = window;
    // A run is over when its reply turn appears; the status word alone may never change between two runs.
    const panel = document.querySelector("[data-testid=thread-panel]");
    const replies = () => panel.querySelectorAll(".qa-assistant-turn").length;
    const before = replies();
    new MutationObserver((_, obs) => {
      if (!w.__bench.applied && [...panel.querySelectorAll(".qa-todo-text")].some((t) => t.textContent === end)) {
        w.__bench.applied = performance.now();
        // The frame that paints the last applied events still belongs to applying them: it is
        // the one timed at the second frame callback from now.
        requestAnimationFrame(() => requestAnimationFrame(() => w.__bench.marks.push(w.__bench.frames.length)));
      }
      if (replies() > before) {
        w.__bench.done = performance.now();
        obs.disconnect();
      }
    }).observe(panel, { childList: true, subtree: true });
  }, RECORDING_END);
  const box = page.locator("[data-testid=thread-panel] textarea");
  await box.fill(instruction);
  await page.evaluate(() => (window.__bench.start = performance.now()));
  await box.press("Enter");
  if (playMs) {
    await page.waitForFunction(() => window.__bench.applied > 0, null, { timeout: 120000 });
    await page.waitForTimeout(playMs);
    await page.evaluate(() => window.__bench.marks.push(window.__bench.frames.length));
    release();
  }
  await page.waitForFunction(() => window.__bench.done > 0, null, { timeout: 120000 });
  const r = await page.evaluate(() => ({ ...window.__bench, frames: window.__bench.frames.slice(1) }));
  bench.hold = null;
  const [applied = r.frames.length, played = r.frames.length] = r.marks.map((m) => m - 1);
  return {
    applyMs: r.applied - r.start,
    duration: r.done - r.start,
    frames: r.frames,
    applyFrames: r.frames.slice(0, applied),
    playFrames: r.frames.slice(applied, played),
  };
}

printLoad();
console.log("bench/agent-web: 100-section paper, recorded-shape run of 5,000 events");

{
  const page = await openEditor();
  bench.total = 5000;
  bench.paceMs = 0;
  bench.batch = 50;
  const r = await timedRun(page, "Revise everything", 5000);
  console.log(`  apply rate (as fast as it arrives): ${(5000 / (r.applyMs / 1000)).toFixed(0)} events/s, all applied after ${ms(r.applyMs)}`);
  console.log(`    while applying: ${frameLine(r.applyFrames)}`);
  console.log(`  the queued reveals playing, 5 s before the run's end arrives:`);
  console.log(`    ${frameLine(r.playFrames)}`);
  await page.close();
}

{
  const page = await openEditor();
  bench.total = 5000;
  bench.batch = 25;
  bench.paceMs = 50; // 200 batches × 50 ms ≈ 10 s, 500 events/s
  const r = await timedRun(page, "Revise slowly");
  console.log(`  stress: paced run of 52 section rewrites a second with reveals playing (500 events/s): ${ms(r.duration)}`);
  console.log(`    ${frameLine(r.frames)}`);
  await page.close();
}

{
  const page = await openEditor();
  bench.documentEvents = false;
  const r = await timedRun(page, "Only talk");
  console.log(`  same paced run without section rewrites and focus (thread panel only): ${ms(r.duration)}`);
  console.log(`    ${frameLine(r.frames)}`);
  bench.documentEvents = true;
  await page.close();
}

{
  const page = await openEditor();
  const cdp = await page.context().newCDPSession(page);
  bench.total = 500;
  bench.batch = 50;
  bench.paceMs = 0;
  const heap = async () => {
    // Let the editor's transient marks (1.3 s after a rewrite) lapse first.
    await page.waitForTimeout(1500);
    // Twice: the first pass can leave objects that only a second one frees.
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    return usedSize / (1024 * 1024);
  };
  const before = await heap();
  const samples = [];
  for (let i = 1; i <= 20; i++) {
    await timedRun(page, `Run number ${i}`);
    if ([1, 5, 10, 15, 20].includes(i)) samples.push(`${i}: ${(await heap()).toFixed(2)} MB`);
  }
  const turns = await page.locator(".qa-turn").count();
  const traceRows = await page.evaluate(() => document.querySelectorAll(".qa-dev-row").length);
  console.log(`  JS heap after GC, 20 runs of 500 events in one page: before ${before.toFixed(2)} MB; after run ${samples.join(", ")}`);
  console.log(`    conversation turns shown: ${turns}; debug panel rows rendered: ${traceRows} (closed)`);
  await page.close();
}

await browser.close();
server.close();
