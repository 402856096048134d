// What the screen benchmarks share: the built screens served from web/out, Debian's Chromium,
// the service calls answered in the page, and the figures' arithmetic.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { loadavg } from "node:os";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

/** Where the built screens send their service calls; the benchmarks answer them in the page. */
export const apiBase = "http://127.0.0.1:7878/api";
export const cors = { "access-control-allow-origin": "*", "access-control-allow-headers": "*", "access-control-allow-methods": "*" };
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".png": "image/png", ".webp": "image/webp" };

/**
 * Serves the built screens on a free loopback port. `extra(req, res)` may answer a request first
 * and return true. Resolves to { server, origin }.
 */
export function serveExport(dir, extra = () => false) {
  const server = createServer(async (req, res) => {
    if (await extra(req, res)) return;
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
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

/** Debian's Chromium, headless. */
export function launchChromium(args = []) {
  return chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", ...args] });
}

/**
 * Answers the page's service calls: `answer(url, request)` returns a JSON body, or a function
 * that handles the playwright route itself; nothing answers {}.
 */
export async function answerApi(page, answer) {
  await page.route(`${apiBase}/**`, (route) => {
    const req = route.request();
    if (req.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const body = answer(req.url(), req);
    if (typeof body === "function") return body(route);
    return route.fulfill({ json: body ?? {}, headers: cors });
  });
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)] : NaN;
}

export const ms = (v) => `${v.toFixed(1)} ms`;

/** p50/p95/p99/max of a list of times. */
export function spread(values) {
  return `p50 ${ms(percentile(values, 50))}, p95 ${ms(percentile(values, 95))}, p99 ${ms(percentile(values, 99))}, max ${ms(Math.max(...values))}`;
}

/**
 * Frame count, spread and the frames over 33 ms. Frame times come in whole display intervals
 * (16.7 ms at 60 Hz) plus timer jitter, so a frame that missed one tick reads 33.3 or 33.4 ms;
 * the frames that missed two or more ticks are counted apart.
 */
export function frameLine(frames) {
  const over = (limit) => frames.filter((f) => f > limit).length;
  return `${frames.length} frames: ${spread(frames)}, over 33 ms: ${over(33)}, over two intervals (34 ms): ${over(34)}`;
}

/** The machine's load, printed first: figures taken on a busy machine are not comparable. */
export function printLoad() {
  console.log(`machine load average (1 min): ${loadavg()[0].toFixed(2)}`);
}

/** Main-thread work the browser reports (script, layout, style), so figures can be read apart from the machine's load. */
export async function workMeter(page) {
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
