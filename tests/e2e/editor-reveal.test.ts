/**
 * Agent-written text in the editor: document change handlers called as the run controller calls
 * them play typing reveals with a caret; a running run blocks the pointer; a press finishes a reveal.
 */
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { e2eSuite, openScreen, registerUser } from "./harness";
import "./editor-page";

const suite = e2eSuite();

async function openPaper(): Promise<Page> {
  const session = await registerUser(suite.service);
  const context = await suite.context();
  const page = await openScreen(context, suite.service, "/editor", session);
  await page.waitForFunction(() => !!window.__QUORIX_EDITOR__ && !!document.querySelector(".ed-title")?.textContent);
  return page;
}

const long = "Electrolysis of water on nickel foam electrodes was measured at several current densities.";

describe("reveals driven by the document change handlers", () => {
  it("types a new section with a caret, locks its text meanwhile and ends with the full text", async () => {
    const page = await openPaper();
    await page.evaluate((content) => {
      window.__QUORIX_EDITOR__!.handlers.onSectionAdd({ id: "agent-1", num: "1", title: "Agent intro", content });
    }, long);
    const text = page.locator("#section-agent-1 .ed-text");
    await page.waitForSelector("#section-agent-1 .ed-caret");
    expect(await text.getAttribute("contenteditable")).toBe("false");
    expect(await text.getAttribute("title")).toBe("Quorix is writing…");
    const partial = (await text.textContent())!;
    expect(partial.length).toBeLessThan(long.length);
    expect(long.startsWith(partial)).toBe(true);
    await expect.poll(() => text.textContent(), { timeout: 15000 }).toBe(long);
    expect(await page.locator("#section-agent-1 .ed-caret").count()).toBe(0);
    expect(await text.getAttribute("title")).toBe("Click to edit");
  });

  it("blocks pointer input on the page while a run is marked running and finishes every reveal when it stops", async () => {
    const page = await openPaper();
    await page.evaluate((content) => {
      const bridge = window.__QUORIX_EDITOR__!;
      bridge.setRun({ status: "running", observing: false, source: "web" });
      bridge.handlers.onSectionAdd({ id: "agent-2", num: "1", title: "Running", content });
    }, long);
    await page.waitForSelector("#section-agent-2 .ed-caret");
    expect(await page.locator(".ed-card").evaluate((el) => getComputedStyle(el).pointerEvents)).toBe("none");
    expect(await page.getByLabel("Unlock scroll").count()).toBe(1);
    await page.evaluate(() => window.__QUORIX_EDITOR__!.setRun({ status: "complete", observing: false, source: "web" }));
    await expect.poll(() => page.locator("#section-agent-2 .ed-text").textContent()).toBe(long);
    expect(await page.locator(".ed-card").evaluate((el) => getComputedStyle(el).pointerEvents)).toBe("auto");
  });

  it("finishes a reveal at once when the chunk is pressed, and shows added citations without a reveal", async () => {
    const page = await openPaper();
    await page.evaluate(() => window.__QUORIX_EDITOR__!.handlers.onSectionAdd({ id: "agent-3", num: "1", title: "Edited", content: "Short start." }));
    await expect.poll(() => page.locator("#section-agent-3 .ed-text").textContent(), { timeout: 10000 }).toBe("Short start.");
    await page.evaluate((content) => window.__QUORIX_EDITOR__!.handlers.onSectionEdit("agent-3", content), long);
    await page.waitForSelector("#section-agent-3 .ed-caret");
    await page.locator("#section-agent-3 .ed-heading").hover();
    await page.mouse.down();
    await page.mouse.up();
    await expect.poll(() => page.locator("#section-agent-3 .ed-text").textContent()).toBe(long);
    expect(await page.locator("#section-agent-3 .ed-caret").count()).toBe(0);

    await page.evaluate((content) => window.__QUORIX_EDITOR__!.handlers.onSectionEdit("agent-3", content.replace("electrodes", "electrodes [[ref:nobody]]")), long);
    expect(await page.locator("#section-agent-3 .ed-caret").count()).toBe(0);
    await expect.poll(() => page.locator("#section-agent-3 .q-cite").textContent()).toBe("[?]");
  });

  it("keeps the agent's work in view: an edit centres its section between header and voice bar, a growing reveal stays above the bar", async () => {
    const page = await openPaper();
    await page.setViewportSize({ width: 1100, height: 640 });
    const sentences = (n: number, word: string) => Array.from({ length: n }, (_, i) => `Sentence ${i} on ${word} density and electrode wear.`).join(" ");
    await page.evaluate((content) => {
      const bridge = window.__QUORIX_EDITOR__!;
      bridge.setRun({ status: "running", observing: false, source: "web" });
      for (let i = 1; i <= 12; i++) bridge.handlers.onSectionAdd({ id: `k${i}`, num: String(i), title: `Part ${i}`, content });
    }, sentences(6, "current"));
    // The end of the run finishes every reveal at once.
    await page.waitForSelector("#section-k12");
    await page.evaluate(() => window.__QUORIX_EDITOR__!.setRun({ status: "complete", observing: false, source: "web" }));
    await page.waitForFunction(() => document.querySelectorAll("[id^=section-k]").length === 12 && !document.querySelector(".ed-caret"));
    // Web fonts and the first layout of the new sections change the page's height; start from a settled page.
    await page.evaluate(async () => {
      await document.fonts.ready;
      let height = 0;
      while (height !== document.documentElement.scrollHeight) {
        height = document.documentElement.scrollHeight;
        await new Promise((r) => setTimeout(r, 250));
      }
      window.scrollTo({ top: 0, behavior: "instant" });
    });

    // How far a section's top is from where the standard scroll puts it: centred in the band
    // between the 72 px header and the 160 px voice bar, or at the band's top when taller.
    const offCentre = (id: string) =>
      page.evaluate((sel) => {
        const r = document.querySelector(sel)!.getBoundingClientRect();
        return Math.abs(r.top - (72 + Math.max(0, (window.innerHeight - 72 - 160 - r.height) / 2)));
      }, `#section-${id}`);

    // A new title plays no reveal: the page glides until the section sits in the middle of the band.
    expect(await offCentre("k6")).toBeGreaterThan(100);
    await page.evaluate(() => window.__QUORIX_EDITOR__!.handlers.onSectionEdit("k6", undefined, "Part six"));
    await expect.poll(() => offCentre("k6"), { timeout: 5000 }).toBeLessThan(2);
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(0);

    // A long rewrite of a later section grows past the voice bar's band while it is typed; the
    // page follows it so that its bottom never stays below the band (one frame's line aside).
    await page.evaluate((content) => {
      const w = window as unknown as { __follow: { over: number; growth: number } };
      const el = document.querySelector("#section-k9")!;
      const start = el.getBoundingClientRect().height;
      w.__follow = { over: -Infinity, growth: 0 };
      const t0 = performance.now();
      const sample = () => {
        if (performance.now() - t0 < 200) return void requestAnimationFrame(sample);
        const r = el.getBoundingClientRect();
        w.__follow.over = Math.max(w.__follow.over, r.bottom - (window.innerHeight - 220));
        w.__follow.growth = Math.max(w.__follow.growth, r.height - start);
        if (performance.now() - t0 < 5000) requestAnimationFrame(sample);
      };
      requestAnimationFrame(sample);
      window.__QUORIX_EDITOR__!.handlers.onSectionEdit("k9", content);
    }, `Revised. ${sentences(60, "power")}`);
    await page.waitForTimeout(5200);
    const follow = await page.evaluate(() => (window as unknown as { __follow: { over: number; growth: number } }).__follow);
    expect(follow.growth).toBeGreaterThan(640 - 220 - 72);
    expect(follow.over).toBeLessThan(40);
  });

  it("steers the viewport during a run: the wheel over the paper does nothing, over the side panel it scrolls the panel", async () => {
    const page = await openPaper();
    await page.setViewportSize({ width: 1280, height: 600 });
    await page.evaluate(() => {
      const bridge = window.__QUORIX_EDITOR__!;
      for (let i = 0; i < 40; i++) bridge.handlers.onSectionAdd({ id: `s${i}`, num: String(i + 1), title: `Section ${i + 1}`, content: "" });
      bridge.setRun({ status: "running", observing: false, source: "web" });
    });
    await page.waitForSelector("#section-s39");
    // The smooth scroll to the first added section has to settle before the wheel is tried.
    let before = -1;
    await expect
      .poll(async () => {
        const [a, b] = [await page.evaluate(() => window.scrollY), (await page.waitForTimeout(250), await page.evaluate(() => window.scrollY))];
        before = b;
        return a === b;
      })
      .toBe(true);
    await page.mouse.move(700, 400);
    await page.mouse.wheel(0, 600);
    await page.waitForTimeout(300);
    expect(await page.evaluate(() => window.scrollY)).toBe(before);
    await page.mouse.move(120, 400);
    await page.mouse.wheel(0, 300);
    await expect.poll(() => page.locator(".ed-side-scroll").evaluate((el) => el.scrollTop)).toBeGreaterThan(0);

    // Handing the wheel back lets the page scroll again.
    await page.getByLabel("Unlock scroll").click({ force: true });
    await page.mouse.move(700, 400);
    await page.mouse.wheel(0, 600);
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(before);
  });
});
