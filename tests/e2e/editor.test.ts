/**
 * The editor against the real service in Chromium: creating and reopening a paper, sections,
 * typing and saving, citation marks, the slash menu, dragging groups, deleting and stale blocks.
 */
import { describe, expect, it } from "vitest";
import type { Page, Request } from "playwright-core";
import "./editor-page";
import { e2eSuite, openScreen, registerUser, type Session } from "./harness";

const suite = e2eSuite();

async function call<T = Record<string, unknown>>(session: Session, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(`${suite.service.apiBase}${path}`, {
    method,
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${session.token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`);
  return (await response.json()) as T;
}

interface PaperRecord {
  id: string;
  title: string;
  sections: { id: string; title: string; content: string; parent_id: string | null; level: number }[];
  blocks: { id: string; sectionId: string; blockType: string; caption: string; updatedAt: string }[];
}

/** A paper made through the API with the given sections (level 1 unless said). */
async function makePaper(session: Session, sections: { title: string; content?: string; level?: number }[]) {
  const paper = await call<{ id: string }>(session, "POST", "/papers", { title: "E2E paper" });
  const ids: string[] = [];
  for (const [i, s] of sections.entries()) {
    const created = await call<{ id: string }>(session, "POST", `/papers/${paper.id}/sections`, {
      num: String(i + 1),
      title: s.title,
      content: s.content ?? "",
      order: i,
      level: s.level ?? 1,
    });
    ids.push(created.id);
  }
  return { paperId: paper.id, sectionIds: ids };
}

const getPaper = (session: Session, id: string) => call<PaperRecord>(session, "GET", `/papers/${id}`);

async function openEditor(session: Session, query = "", viewport?: { width: number; height: number }): Promise<Page> {
  const context = await suite.context(viewport ? { viewport } : {});
  const page = await openScreen(context, suite.service, `/editor${query}`, session);
  await page.waitForSelector(".ed-title");
  return page;
}

const headings = (page: Page) => page.locator(".ed-heading-text").allTextContents();

async function caretAtEnd(page: Page, selector: string) {
  const area = page.locator(selector);
  await area.click();
  await area.evaluate((el) => {
    const range = document.createRange();
    range.selectNodeContents(el);
    range.collapse(false);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
  });
}

describe("opening and structuring a paper", () => {
  it("creates Untitled Paper without an id, rewrites the address and reopens the same paper on reload", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session);
    await expect.poll(() => page.locator(".ed-title").textContent()).toBe("Untitled Paper");
    const id = new URL(page.url()).searchParams.get("id");
    expect(id).toBeTruthy();
    expect(new URL(page.url()).pathname).toBe("/editor");
    await page.reload();
    await page.waitForSelector(".ed-title");
    await expect.poll(() => page.locator(".ed-title").textContent()).toBe("Untitled Paper");
    expect(new URL(page.url()).searchParams.get("id")).toBe(id);
    const papers = await call<{ id: string }[]>(session, "GET", "/papers");
    expect(papers.map((p) => p.id)).toEqual([id]);

    // Title and authors are edited in place and saved on leaving.
    await page.locator(".ed-title").fill("  Nickel Foams ");
    await page.locator(".ed-authors").click();
    await page.keyboard.type("Ada Lovelace；Alan Turing, Grace Hopper");
    await page.locator(".ed-card").click({ position: { x: 5, y: 5 } });
    await expect.poll(async () => {
      const p = await call<{ title: string; authors: string[] }>(session, "GET", `/papers/${id}`);
      return [p.title, p.authors];
    }).toEqual(["Nickel Foams", ["Ada Lovelace", "Alan Turing", "Grace Hopper"]]);
    expect(await page.locator(".ed-header-title").textContent()).toBe("Nickel Foams");
  });

  it("keeps the loader with a Retry button and says Connection Error when the paper cannot be loaded", async () => {
    const session = await registerUser(suite.service);
    const context = await suite.context();
    const page = await openScreen(context, suite.service, "/editor?id=no-such-paper", session);
    await expect.poll(() => page.locator(".q-notification").textContent()).toBe("Connection ErrorCannot connect to server. Check your connection.");
    expect(await page.getByRole("button", { name: "Retry" }).count()).toBe(1);
    expect(await page.locator(".ed-title").count()).toBe(0);
  });

  it("tucks the files panel away when the window is made too narrow for it, and leaves it so when widened", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session, "", { width: 1440, height: 900 });
    const side = page.locator("aside.ed-side");
    expect(await side.getAttribute("aria-hidden")).toBe("false");
    await page.setViewportSize({ width: 900, height: 600 });
    await expect.poll(() => side.getAttribute("aria-hidden")).toBe("true");
    // The page keeps a readable width between the tab and the thread panel.
    await expect.poll(() => page.locator(".ed-card").evaluate((el) => el.getBoundingClientRect().width)).toBeGreaterThan(400);
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.waitForTimeout(200);
    expect(await side.getAttribute("aria-hidden")).toBe("true");
    await page.locator(".ed-files-tab").click();
    await expect.poll(() => side.getAttribute("aria-hidden")).toBe("false");
  });

  it("names the first section Introduction and later ones by number, and saves typed text once after a pause", async () => {
    const session = await registerUser(suite.service);
    const page = await openEditor(session);
    await page.getByLabel("Add first section").click();
    await expect.poll(() => headings(page)).toEqual(["Introduction"]);
    await page.locator(".ed-add-section").click();
    await expect.poll(() => headings(page)).toEqual(["Introduction", "Section 2"]);
    await page.locator(".ed-add-section").click();
    await expect.poll(() => headings(page)).toEqual(["Introduction", "Section 2", "Section 3"]);
    expect(await page.locator(".ed-heading-num").allTextContents()).toEqual(["1", "2", "3"]);
    const id = new URL(page.url()).searchParams.get("id")!;
    await expect.poll(async () => (await getPaper(session, id)).sections.map((s) => s.title)).toEqual(["Introduction", "Section 2", "Section 3"]);

    // Renaming a heading: Enter ends the editing and the new title is saved.
    await page.locator(".ed-heading-text").nth(1).click();
    await page.keyboard.press("End");
    await page.keyboard.type(" and Methods");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await getPaper(session, id)).sections[1]!.title).toBe("Section 2 and Methods");
    expect(await page.locator(".ed-heading-text").nth(1).textContent()).toBe("Section 2 and Methods");

    const saves: Request[] = [];
    page.on("request", (r) => {
      if (r.method() === "PATCH" && r.url().includes("/sections/") && r.postData()?.includes("content")) saves.push(r);
    });
    await caretAtEnd(page, ".ed-chunk >> nth=0 >> .ed-text");
    await page.keyboard.type("Hydrogen is a clean fuel.", { delay: 20 });
    await expect.poll(() => page.locator(".ed-save-status").first().textContent()).toBe("Saving…");
    await expect.poll(() => page.locator(".ed-save-status").first().textContent(), { timeout: 3000 }).toBe("Saved");
    await page.waitForTimeout(400);
    expect(saves).toHaveLength(1);
    expect(JSON.parse(saves[0]!.postData()!)).toEqual({ content: "Hydrogen is a clean fuel." });
    await page.reload();
    await page.waitForSelector(".ed-chunk");
    expect(await page.locator(".ed-text").first().textContent()).toBe("Hydrogen is a clean fuel.");
  });

  it("shows markup stripped and a number token as a resolved mark, and saves them back as plain text with an id token", async () => {
    const session = await registerUser(suite.service);
    const { paperId, sectionIds } = await makePaper(session, [{ title: "Results", content: "**Nickel** foams split water [2]" }]);
    const ref = await call<{ id: string }>(session, "POST", `/papers/${paperId}/refs`, { num: 2, authors: "Smith J", year: 2020, title: "Foams", journal: "JACS" });
    const page = await openEditor(session, `?id=${paperId}`);
    const text = page.locator(".ed-text").first();
    await expect.poll(() => text.textContent()).toBe("Nickel foams split water [2]");
    const mark = text.locator(".q-cite");
    expect(await mark.getAttribute("data-ref-id")).toBe(ref.id);
    expect(await mark.getAttribute("title")).toBe("Reference 2 — click for details");
    await caretAtEnd(page, ".ed-text >> nth=0");
    await page.keyboard.type(".");
    await expect
      .poll(async () => (await getPaper(session, paperId)).sections.find((s) => s.id === sectionIds[0])!.content, { timeout: 4000 })
      .toBe(`Nickel foams split water [[ref:${ref.id}]].`);
  });

  it("opens the slash menu only at a line start, filters it and inserts a table with the Added notice", async () => {
    const session = await registerUser(suite.service);
    const { paperId } = await makePaper(session, [{ title: "Methods", content: "" }]);
    const page = await openEditor(session, `?id=${paperId}`);
    await caretAtEnd(page, ".ed-text >> nth=0");
    await page.keyboard.type("and/");
    await page.waitForTimeout(150);
    expect(await page.locator(".ed-slash-menu").count()).toBe(0);
    await page.keyboard.press("Enter");
    await page.keyboard.type("/");
    await expect.poll(() => page.locator(".ed-slash-head").textContent()).toBe("Type to filter…");
    expect(await page.locator(".ed-slash-item").allTextContents()).toEqual(["Section", "Subsection", "Figure", "Table", "Equation"]);
    await page.keyboard.type("x");
    await expect.poll(() => page.locator(".ed-slash-menu").count()).toBe(0);
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("/tab");
    await expect.poll(() => page.locator(".ed-slash-item").allTextContents()).toEqual(["Table"]);
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".q-notification").textContent()).toBe('AddedTable added to "Methods"');
    await page.waitForSelector(".ed-block-table");
    // The "/" and the query are cut out; the "/" typed after a letter stays.
    expect(await page.locator(".ed-text").first().textContent()).toBe("and/\n");
    const paper = await getPaper(session, paperId);
    expect(paper.blocks.map((b) => [b.blockType, b.sectionId])).toEqual([["table", paper.sections[0]!.id]]);
    expect(paper.sections[0]!.content).toBe("and/");
  });

  it("inserts a subsection from an insertion point, nested under the section before it", async () => {
    const session = await registerUser(suite.service);
    const { paperId, sectionIds } = await makePaper(session, [{ title: "Alpha" }, { title: "Beta" }]);
    const page = await openEditor(session, `?id=${paperId}`);
    await expect.poll(() => headings(page)).toEqual(["Alpha", "Beta"]);
    const point = page.locator('.ed-insert[data-insert-position="1"]');
    await point.hover();
    await point.getByTitle("Insert here").click();
    await page.getByRole("menuitem", { name: /Subsection/ }).click();
    await expect.poll(() => headings(page)).toEqual(["Alpha", "Subsection", "Beta"]);
    expect(await page.locator(".ed-heading-num").allTextContents()).toEqual(["1", "1.1", "2"]);
    await expect
      .poll(async () => (await getPaper(session, paperId)).sections.map((s) => [s.title, s.level, s.parent_id]))
      .toEqual([["Alpha", 1, null], ["Subsection", 2, sectionIds[0]], ["Beta", 1, null]]);
  });

  it("moves a whole group by dragging its grip, and the order survives a reload", async () => {
    const session = await registerUser(suite.service);
    const { paperId } = await makePaper(session, [{ title: "Alpha" }, { title: "Beta" }, { title: "Beta child", level: 2 }, { title: "Gamma" }]);
    const page = await openEditor(session, `?id=${paperId}`, { width: 1280, height: 900 });
    await expect.poll(() => headings(page)).toEqual(["Alpha", "Beta", "Beta child", "Gamma"]);
    const grip = page.locator(".ed-chunk").nth(1).locator(":scope > .ed-grip");
    await page.locator(".ed-chunk").nth(1).hover();
    await grip.dragTo(page.locator(".ed-group").first(), { targetPosition: { x: 40, y: 4 } });
    await expect.poll(() => headings(page)).toEqual(["Beta", "Beta child", "Alpha", "Gamma"]);
    await expect.poll(async () => (await getPaper(session, paperId)).sections.map((s) => s.title)).toEqual(["Beta", "Beta child", "Alpha", "Gamma"]);
    await page.reload();
    await page.waitForSelector(".ed-chunk");
    await expect.poll(() => headings(page)).toEqual(["Beta", "Beta child", "Alpha", "Gamma"]);
  });

  it("deletes a chunk with its subsections after confirmation", async () => {
    const session = await registerUser(suite.service);
    const { paperId } = await makePaper(session, [{ title: "Alpha" }, { title: "Alpha one", level: 2 }, { title: "Beta" }]);
    const page = await openEditor(session, `?id=${paperId}`);
    await expect.poll(() => headings(page)).toEqual(["Alpha", "Alpha one", "Beta"]);
    await page.locator(".ed-chunk").first().locator(".ed-text").click({ button: "right" });
    await page.getByRole("menuitem", { name: "Delete chunk" }).click();
    const dialog = page.getByRole("alertdialog");
    expect(await dialog.locator(".ed-dialog-text").textContent()).toBe('Delete "Alpha"? This removes the chunk and its blocks and cannot be undone.');
    await dialog.getByRole("button", { name: "Delete chunk" }).click();
    await expect.poll(() => headings(page)).toEqual(["Beta"]);
    await page.reload();
    await page.waitForSelector(".ed-chunk");
    await expect.poll(() => headings(page)).toEqual(["Beta"]);
  });

  it("reloads the blocks and says Reloaded when the second of two quick block updates is stale", async () => {
    const session = await registerUser(suite.service);
    const { paperId, sectionIds } = await makePaper(session, [{ title: "Data" }]);
    const block = await call<{ id: string }>(session, "POST", `/papers/${paperId}/blocks`, { sectionId: sectionIds[0], blockType: "table" });
    const page = await openEditor(session, `?id=${paperId}`);
    await page.waitForSelector(`[data-block-id="${block.id}"]`);
    await page.evaluate(async (id) => {
      const ops = window.__QUORIX_EDITOR__!.services.ops;
      await Promise.all([ops.updateBlock(id, { caption: "first" }), ops.updateBlock(id, { caption: "second" })]);
    }, block.id);
    await expect.poll(() => page.locator(".q-notification").textContent()).toBe("ReloadedBlock was updated elsewhere — refreshed");
    // Whichever update the service took first, the screen ends with the service's caption.
    const stored = (await getPaper(session, paperId)).blocks[0]!.caption;
    expect(["first", "second"]).toContain(stored);
    await expect.poll(() => page.locator(`[data-block-id="${block.id}"] figcaption`).textContent()).toBe(`Table 1 ${stored}`);
  });
});
