// Editor benchmark: a paper of 300 sections, 60,000 words, 150 blocks and 400 references.
// Measures navigation to interactive, keystroke-to-paint latency while typing in the middle
// chunk, and frame times while 20 reveals play back to back. The screens come from the built
// export; the paper comes from an in-page answer to the service calls, so only the editor is timed.
import { answerApi, frameLine, launchChromium, ms, percentile, printLoad, serveExport, spread, workMeter } from "../lib/page.mjs";

const outDir = process.argv[2];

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

const paper = bigPaper();
const wordTotal = paper.sections.reduce((n, s) => n + s.content.split(/\s+/).length, 0);
const { server, origin } = await serveExport(outDir);
const browser = await launchChromium();

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await answerApi(page, (url) => (url.endsWith("/papers/bench") ? paper : url.endsWith("/files") ? { projectFiles: [] } : {}));
  return page;
}

printLoad();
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
  console.log(`idle frames (baseline), ${frameLine(f)}`);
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

// 2. Keystroke to paint while typing in the middle chunk. Each key records when it was sent
// (the event's time stamp), when the page had handled it (the editor's input handling and the
// render it triggers), when the next frame began and when that frame was painted. The key's
// own share is handling plus the frame's work, without the wait for the 60 Hz frame clock; the
// same typing into a bare editable page gives the floor that the frame clock alone sets.
const typed = " the measured current density rose steadily across all samples".repeat(4);

async function instrumentKeys(page, selector) {
  await page.evaluate((selector) => {
    window.__keys = [];
    let pending = null;
    window.addEventListener("keydown", (e) => window.__keys.push((pending = { sent: e.timeStamp, handled: 0, frame: 0, painted: 0 })), true);
    // Registered on the window, so it runs after the editor's own input handler; the microtask
    // runs after the render that handler queued. The frame after that paints the change.
    window.addEventListener("input", () => {
      const key = pending;
      if (!key || key.handled) return;
      queueMicrotask(() => {
        key.handled = performance.now();
        requestAnimationFrame(() => {
          key.frame = performance.now();
          setTimeout(() => (key.painted = performance.now()));
        });
      });
    });
    const area = document.querySelector(selector);
    area.scrollIntoView({ block: "center" });
    area.focus();
    const range = document.createRange();
    range.selectNodeContents(area);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, selector);
}

async function typeAndMeasure(page) {
  await page.keyboard.type(typed, { delay: 25 });
  await page.waitForTimeout(300);
  const keys = (await page.evaluate(() => window.__keys)).filter((k) => k.handled && k.painted);
  return {
    count: keys.length,
    toPaint: keys.map((k) => k.painted - k.sent),
    own: keys.map((k) => k.handled - k.sent + (k.painted - k.frame)),
  };
}

{
  const bare = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await bare.setContent(`<div contenteditable="plaintext-only" id="area" style="width: 640px; font: 16px/1.6 serif">Hello</div>`);
  await instrumentKeys(bare, "#area");
  const floor = await typeAndMeasure(bare);
  await bare.close();

  const page = await openPage();
  await page.goto(`${origin}/editor?id=bench`);
  await page.waitForFunction(() => document.querySelectorAll(".ed-chunk").length === 300, null, { timeout: 60000 });
  await instrumentKeys(page, '[data-chunk-text="s150"]');
  const meter = await workMeter(page);
  const keys = await typeAndMeasure(page);
  console.log(`keystroke to paint (${keys.count} keys, 60 Hz frame clock): ${spread(keys.toPaint)}`);
  console.log(`  a bare editable page, same typing (the frame clock's floor): ${spread(floor.toPaint)}`);
  console.log(`  the editor's own share (handling + frame work, without the wait for the frame): ${spread(keys.own)}`);
  console.log(`  ${await meter(keys.count, "key")}`);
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
  console.log(`frames during 20 reveals (${result.seconds.toFixed(1)} s), ${frameLine(result.frames)}`);
  console.log(`  ${await meter(result.frames.length, "frame")}`);
  await page.close();
}

await browser.close();
server.close();
