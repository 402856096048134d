import { afterAll, beforeAll, describe, expect, it } from "vitest";
import http from "node:http";
import type { AddressInfo } from "node:net";
import type { Browser } from "playwright-core";
import { BUILT_API_ORIGIN, launchBrowser, newScreenContext } from "./harness";

// The routing of the built-in service address must keep streamed answers streaming: agent runs
// are read line by line while the service is still producing them.
describe("harness routing", () => {
  let server: http.Server;
  let origin: string;
  let browser: Browser;
  const requests: { method: string; url: string; auth?: string }[] = [];

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      requests.push({ method: req.method!, url: req.url!, auth: req.headers.authorization });
      const cors = {
        "Access-Control-Allow-Origin": req.headers.origin ?? "*",
        "Access-Control-Allow-Headers": "Authorization, Content-Type",
        "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
      };
      if (req.method === "OPTIONS") return void res.writeHead(204, cors).end();
      if (req.url === "/") return void res.writeHead(200, { "Content-Type": "text/html" }).end("<!doctype html><title>t</title>");
      if (req.url === "/api/stream") {
        res.writeHead(200, { ...cors, "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
        let n = 0;
        const tick = setInterval(() => {
          n += 1;
          res.write(`data: {"n":${n}}\n\n`);
          if (n === 4) {
            clearInterval(tick);
            res.end();
          }
        }, 400);
        return;
      }
      res.writeHead(404, cors).end("{}");
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await new Promise((r) => server.close(r));
  });

  it("sends the built-in address to the test service and keeps streamed answers incremental", async () => {
    const context = await newScreenContext(browser, { origin });
    const page = await context.newPage();
    await page.goto(origin + "/");
    const arrivals = await page.evaluate(async (base) => {
      const response = await fetch(`${base}/api/stream`, { method: "POST", headers: { Authorization: "Bearer t", "Content-Type": "application/json" }, body: "{}" });
      const reader = response.body!.getReader();
      const decoder = new TextDecoder();
      const seen: { text: string; at: number }[] = [];
      const start = performance.now();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        seen.push({ text: decoder.decode(value), at: performance.now() - start });
      }
      return seen;
    }, BUILT_API_ORIGIN);
    await context.close();
    const text = arrivals.map((a) => a.text).join("");
    expect(text.match(/data: /g)).toHaveLength(4);
    // Four events 400 ms apart: the first must arrive long before the last.
    expect(arrivals.length).toBeGreaterThanOrEqual(3);
    expect(arrivals[arrivals.length - 1].at - arrivals[0].at).toBeGreaterThan(800);
    expect(requests.filter((r) => r.url === "/api/stream")).toEqual([{ method: "POST", url: "/api/stream", auth: "Bearer t" }]);
  });
});
