// Editor benchmark: a paper of 300 sections, 60,000 words, 150 blocks and 400 references.
// Measures navigation to interactive, keystroke-to-paint latency while typing in the middle
// chunk, and frame times while 20 reveals play back to back. The screens come from the built
// export; the paper comes from an in-page answer to the service calls, so only the editor is timed.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

const outDir = process.argv[2];
const apiBase = "http://127.0.0.1:7878/api";
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".png": "image/png" };

function serveStatic(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(dir, path === "/" ? "index.html" : path);
    if (!extname(file)) file += ".html";
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

const words = "catalyst surface nickel foam hydrogen evolution current density electrolyte sample measured overpotential stable reaction layer electrode data".split(" ");
function prose(n, seed) {
  const out = [];
  for (let i = 0; i < n; i++) out.push(words[(i * 7 + seed) % words.length]);
  return out.join(" ");
}

function bigPaper() {
  const sections = [];
  let parent = null;
  for (let i = 0; i < 300; i++) {
    const level = i % 3 === 0 ? 1 : 2;
    if (level === 1) parent = `s${i}`;
    const cite = `[[ref:r${i % 400}]] and [${(i % 400) + 1}]`;
    sections.push({ id: `s${i}`, num: String(i + 1), title: `Section ${i + 1}`, content: `${prose(196, i)} **${prose(2, i + 1)}** ${cite}.`, parent_id: level === 1 ? null : parent, level });
  }
  const blocks = [];
  for (let i = 0; i < 150; i++) {
    const kind = ["figure", "table", "equation"][i % 3];
    const data = kind === "table" ? { headers: ["a", "b", "c"], rows: [["1", "2", "3"], ["4", "5", "6"]] } : kind === "equation" ? { latex: "E = mc^2" } : {};
    blocks.push({ id: `b${i}`, sectionId: `s${i * 2}`, blockType: kind, label: `${kind} ${i + 1}`, caption: `Caption ${i}`, data, sortOrder: i, updatedAt: "t" });
  }
  const references = [];
  for (let i = 0; i < 400; i++) references.push({ id: `r${i}`, num: i + 1, authors: "Smith J", year: 2000 + (i % 25), title: `Work ${i}`, journal: "J", verified: i % 2 });
  return { id: "bench", title: "Benchmark paper", authors: ["A", "B"], sections, blocks, references };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
const ms = (v) => `${v.toFixed(1)} ms`;

/** Main-thread work the browser reports (script, layout, style), so figures can be read apart from the machine's load. */
async function workMeter(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const read = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const start = await read();
  return async (count, unit) => {
    const end = await read();
    const per = (k) => ms(((end[k] - start[k]) * 1000) / count);
    return `main-thread work per ${unit}: script ${per("ScriptDuration")}, layout ${per("LayoutDuration")}, style ${per("RecalcStyleDuration")}`;
  };
}

const paper = bigPaper();
const wordTotal = paper.sections.reduce((n, s) => n + s.content.split(/\s+/).length, 0);
const server = await serveStatic(outDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const cors = { "access-control-allow-origin": "*", "access-control-allow-headers": "*", "access-control-allow-methods": "*" };
  await page.route(`${apiBase}/**`, (route) => {
    const url = route.request().url();
    if (route.request().method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    if (url.endsWith("/papers/bench")) return route.fulfill({ json: paper, headers: cors });
    if (url.endsWith("/files")) return route.fulfill({ json: { projectFiles: [] }, headers: cors });
    return route.fulfill({ json: {}, headers: cors });
  });
  return page;
}

const { loadavg } = await import("node:os");
console.log(`machine load average (1 min): ${loadavg()[0].toFixed(2)}`);
console.log(`bench/editor: ${paper.sections.length} sections, ${wordTotal} words, ${paper.blocks.length} blocks, ${paper.references.length} references`);

// 0. Baseline: frame times of the loaded paper doing nothing, to read the others against the machine's load.
{
  const page = await openPage();
  await page.goto(`${origin}/editor?id=bench`);
  await page.waitForFunction(() => document.querySelectorAll(".ed-chunk").length === 300, null, { timeout: 60000 });
  const f = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const frames = [];
        let last = 0;
        const tick = (t) => {
          if (last) frames.push(t - last);
          last = t;
          if (frames.length < 180) requestAnimationFrame(tick);
          else resolve(frames);
        };
        requestAnimationFrame(tick);
      }),
  );
  console.log(`idle frames (baseline, ${f.length}): p50 ${ms(percentile(f, 50))}, p99 ${ms(percentile(f, 99))}, max ${ms(Math.max(...f))}, over 33 ms: ${f.filter((v) => v > 33).length}`);
  await page.close();
}

// 1. Navigation to interactive: all chunks drawn and the main thread free for a frame.
const loads = [];
for (let i = 0; i < 5; i++) {
  const page = await openPage();
  await page.goto(`${origin}/editor?id=bench`);
  await page.waitForFunction(() => document.querySelectorAll(".ed-chunk").length === 300, null, { timeout: 60000, polling: 10 });
  loads.push(await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()))))));
  await page.close();
}
console.log(`navigation to interactive: median ${ms(percentile(loads, 50))}, max ${ms(Math.max(...loads))} (5 loads)`);

// 2. Keystroke to paint while typing in the middle chunk.
{
  const page = await openPage();
  await page.goto(`${origin}/editor?id=bench`);
  await page.waitForFunction(() => document.querySelectorAll(".ed-chunk").length === 300, null, { timeout: 60000 });
  await page.evaluate(() => {
    window.__lat = [];
    window.addEventListener(
      "keydown",
      (e) => {
        const t0 = e.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0)));
      },
      true,
    );
    const area = document.querySelector('[data-chunk-text="s150"]');
    area.scrollIntoView({ block: "center" });
    area.focus();
    const range = document.createRange();
    range.selectNodeContents(area);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
  const meter = await workMeter(page);
  await page.keyboard.type(" the measured current density rose steadily across all samples".repeat(4), { delay: 25 });
  await page.waitForTimeout(300);
  const lat = await page.evaluate(() => window.__lat);
  console.log(`keystroke to paint (${lat.length} keys): p50 ${ms(percentile(lat, 50))}, p95 ${ms(percentile(lat, 95))}, p99 ${ms(percentile(lat, 99))}, max ${ms(Math.max(...lat))}`);
  console.log(`  ${await meter(lat.length, "key")}`);
  await page.close();
}

// 3. Frame times while 20 reveals play back to back.
{
  const page = await openPage();
  await page.goto(`${origin}/editor?id=bench`);
  await page.waitForFunction(() => document.querySelectorAll(".ed-chunk").length === 300 && window.__QUORIX_EDITOR__, null, { timeout: 60000 });
  const meter = await workMeter(page);
  const result = await page.evaluate(async () => {
    const bridge = window.__QUORIX_EDITOR__;
    const doc = bridge.services.store.get();
    const frames = [];
    let last = performance.now();
    let done = false;
    const tick = (t) => {
      frames.push(t - last);
      last = t;
      if (!done) requestAnimationFrame(tick);
    };
    requestAnimationFrame((t) => {
      last = t;
      requestAnimationFrame(tick);
    });
    const started = performance.now();
    for (let i = 0; i < 20; i++) {
      const chunk = doc.chunks[100 + i * 5];
      const old = chunk.paragraphs[0];
      // Replace a word in the middle of each chunk: an edit reveal.
      const at = Math.floor(old.length / 2);
      bridge.handlers.onSectionEdit(chunk.id, `${old.slice(0, at)} electrochemically ${old.slice(at)}`);
    }
    const reveals = bridge.services.reveals;
    while (reveals.size > 0) await new Promise((r) => setTimeout(r, 100));
    done = true;
    return { frames: frames.slice(1), seconds: (performance.now() - started) / 1000 };
  });
  const f = result.frames;
  console.log(
    `frames during 20 reveals (${result.seconds.toFixed(1)} s, ${f.length} frames): p50 ${ms(percentile(f, 50))}, p99 ${ms(percentile(f, 99))}, max ${ms(Math.max(...f))}, over 33 ms: ${f.filter((v) => v > 33).length}`,
  );
  console.log(`  ${await meter(f.length, "frame")}`);
  await page.close();
}

await browser.close();
server.close();
