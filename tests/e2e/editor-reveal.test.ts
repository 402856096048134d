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
