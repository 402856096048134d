import { describe, expect, it, vi } from "vitest";
import { DocumentStore, emptyDocument } from "./documentstore";
import { createDocumentChangeHandlers, sectionInsertIndex } from "./handlers";
import type { Block, DraftChunk, Reference } from "./model";
import { RevealQueue } from "./revealqueue";

const chunk = (id: string, parentId: string | null = null, text = ""): DraftChunk => ({
  id,
  num: "",
  heading: id,
  paragraphs: text ? [text] : [],
  parentId,
  level: parentId ? 2 : 1,
});

function setup(chunks: DraftChunk[] = [], follow = true) {
  const store = new DocumentStore({ ...emptyDocument(), paperId: "p1", chunks });
  const frames: (() => void)[] = [];
  const timers: { at: number; cb: () => void }[] = [];
  let clock = 0;
  const reveals = new RevealQueue({ now: () => clock, requestFrame: () => 0 });
  const scrolled: string[] = [];
  const listProjectFiles = vi.fn(async () => ({ projectFiles: [{ name: "a.csv" }] }));
  const forgotten: string[] = [];
  const handlers = createDocumentChangeHandlers({
    store,
    reveals,
    scrollToSection: (id) => scrolled.push(id),
    followMode: () => follow,
    nextFrame: (cb) => frames.push(cb),
    setTimer: (cb, ms) => timers.push({ at: clock + ms, cb }),
    now: () => 42,
    listProjectFiles,
    forgetChunks: (ids) => forgotten.push(...ids),
  });
  return {
    store,
    reveals,
    handlers,
    scrolled,
    forgotten,
    listProjectFiles,
    ids: () => store.get().chunks.map((c) => c.id),
    runFrames() {
      for (let n = 0; n < 5 && frames.length; n++) frames.splice(0).forEach((f) => f());
    },
    advance(ms: number) {
      clock += ms;
      for (const t of timers.filter((t) => t.at <= clock)) {
        timers.splice(timers.indexOf(t), 1);
        t.cb();
      }
    },
  };
}

describe("sectionInsertIndex", () => {
  const list = [chunk("a"), chunk("a1", "a"), chunk("a2", "a1"), chunk("b")];
  it.each([
    ["after the subtree of afterSectionId", "a", undefined, 3],
    ["after the parent's subtree", undefined, "a1", 3],
    ["afterSectionId wins over parentId", "b", "a", 4],
    ["an unknown afterSectionId puts it at the end even with a parent", "zz", "a", 4],
    ["an unknown parent puts it at the end", undefined, "zz", 4],
    ["no anchor at all", undefined, undefined, 4],
  ])("%s", (_name, after, parent, expected) => {
    expect(sectionInsertIndex(list, after, parent)).toBe(expected);
  });
});

describe("section handlers", () => {
  it("inserts an added section after its anchor's subtree, reveals it and scrolls once two frames later", () => {
    const h = setup([chunk("a"), chunk("a1", "a"), chunk("b")]);
    h.handlers.onSectionAdd({ id: "n", num: "4", title: "New", content: "Fresh text here", afterSectionId: "a" });
    h.handlers.onSectionAdd({ id: "m", num: "5", title: "Other", content: "More text" });
    expect(h.ids()).toEqual(["a", "a1", "n", "b", "m"]);
    expect(h.store.get().chunks[2]).toMatchObject({ heading: "New", paragraphs: ["Fresh text here"], parentId: null, level: 1, isNew: true, editedAt: 42 });
    expect(h.reveals.shown("n")).toBe("");
    h.runFrames();
    expect(h.scrolled).toEqual(["n"]);
    h.advance(1400);
    expect(h.store.get().chunks[2]!.isNew).toBe(false);
  });

  it("leaves the list alone for an id it already holds but still reveals and scrolls", () => {
    const h = setup([chunk("a", null, "old")]);
    h.handlers.onSectionAdd({ id: "a", num: "1", title: "Dup", content: "brand new text" });
    expect(h.store.get().chunks).toHaveLength(1);
    expect(h.store.get().chunks[0]!.heading).toBe("a");
    expect(h.reveals.isRevealing("a")).toBe(true);
    h.runFrames();
    expect(h.scrolled).toEqual(["a"]);
  });

  it("edits a chunk, reveals the change, scrolls in follow mode and clears the flag after 1300 ms", () => {
    const h = setup([chunk("a", null, "The blue sky.")]);
    h.handlers.onSectionEdit("a", "The red sky.", "Renamed", "2026-01-01");
    expect(h.store.get().chunks[0]).toMatchObject({ paragraphs: ["The red sky."], heading: "Renamed", isEdited: true, editedAt: 42, updatedAt: "2026-01-01" });
    expect(h.reveals.shown("a")).toBe("The blue sky.");
    h.runFrames();
    expect(h.scrolled).toEqual(["a"]);
    h.advance(1300);
    expect(h.store.get().chunks[0]!.isEdited).toBe(false);
  });

  it("changes nothing for a chunk it does not hold and does not scroll without follow mode", () => {
    const h = setup([chunk("a", null, "x")], false);
    h.handlers.onSectionEdit("zz", "text");
    h.handlers.onSectionEdit("a", undefined, "Only title");
    h.runFrames();
    expect(h.store.get().chunks).toMatchObject([{ id: "a", heading: "Only title", paragraphs: ["x"] }]);
    expect(h.reveals.size).toBe(0);
    expect(h.scrolled).toEqual([]);
  });

  it("marks a removed subtree and drops it, with children added meanwhile, 520 ms later", () => {
    const h = setup([chunk("a"), chunk("a1", "a"), chunk("b")]);
    h.handlers.onSectionRemove("a");
    expect(h.store.get().chunks.map((c) => !!c.isRemoving)).toEqual([true, true, false]);
    h.store.updateChunks((list) => [...list, chunk("a2", "a1")]);
    h.advance(519);
    expect(h.ids()).toHaveLength(4);
    h.advance(1);
    expect(h.ids()).toEqual(["b"]);
    expect(h.forgotten.sort()).toEqual(["a", "a1", "a2"]);
  });
});

describe("reference, figure, block and metadata handlers", () => {
  const ref = (id: string, num: number) => ({ id, num, authors: "A", year: 2020, title: id, journal: "J", verified: 1 });

  it("appends references as sent and renumbers then sorts them", () => {
    const h = setup();
    h.handlers.onReferenceAdd(ref("r1", 1));
    h.handlers.onReferenceAdd(ref("r2", 2));
    h.handlers.onReferenceAdd(ref("r1", 1));
    expect(h.store.get().references.map((r: Reference) => [r.id, r.verified])).toEqual([["r1", true], ["r2", true], ["r1", true]]);
    h.handlers.onReferenceRenumber([{ id: "r2", num: 0 }, { id: "ghost", num: 9 }]);
    expect(h.store.get().references.map((r) => `${r.id}:${r.num}`)).toEqual(["r2:0", "r1:1", "r1:1"]);
  });

  it("re-sorts the references even when no id matched", () => {
    const h = setup();
    h.store.update({ references: [ref("b", 3), ref("a", 1)].map((r) => ({ ...r, verified: true })) });
    h.handlers.onReferenceRenumber([{ id: "zz", num: 1 }]);
    expect(h.store.get().references.map((r) => r.id)).toEqual(["a", "b"]);
  });

  it("places figures and inserts, edits and removes blocks", () => {
    const h = setup([chunk("s")]);
    h.handlers.onFigureInsert({ id: "f1", caption: "Cap", afterSectionId: "s" });
    expect(h.store.get().placedFigures).toEqual([{ id: "f1", caption: "Cap", afterSection: "s" }]);
    h.handlers.onBlockInsert({ id: "b1", sectionId: "s", blockType: "table", label: "Table 1", caption: "c", data: { headers: [] }, sortOrder: 1, updatedAt: "t1" });
    h.runFrames();
    expect(h.scrolled).toEqual(["s"]);
    h.handlers.onBlockEdit("b1", undefined, { headers: ["x"], rows: [] }, "t2");
    expect(h.store.get().blocks[0]).toMatchObject({ caption: "c", data: { headers: ["x"] }, updatedAt: "t2" });
    h.handlers.onBlockEdit("b1", "new", undefined, "t3");
    expect(h.store.get().blocks[0]).toMatchObject({ caption: "new", data: { headers: ["x"] }, updatedAt: "t3" } satisfies Partial<Block>);
    h.handlers.onBlockRemove("b1");
    expect(h.store.get().blocks).toEqual([]);
  });

  it.each([
    ["keeps the title for an empty one and clears the abstract", { title: "", abstract: "", paperType: "survey" }, { title: "Old", abstract: "", paperType: "survey", authors: ["X"] }],
    ["takes a title, authors and language", { title: "New", authors: ["A", "B"], language: "zh", phase: "x" }, { title: "New", abstract: "Abs", paperType: "long_paper", authors: ["A", "B"] }],
  ])("metadata %s", (_name, fields, expected) => {
    const h = setup();
    h.store.update((d) => ({ title: "Old", abstract: "Abs", authors: ["X"], setup: { ...d.setup, title: "Old" } }));
    h.handlers.onPaperMetadata(fields, true);
    const d = h.store.get();
    expect({ title: d.title, abstract: d.abstract, paperType: d.setup.paperType, authors: d.authors }).toEqual(expected);
    expect(d.setup.title).toBe(expected.title);
  });

  it("refetches project files on a file change and records reference reading", async () => {
    const h = setup();
    h.handlers.onFileChanged("created", "data.csv");
    await vi.waitFor(() => expect(h.store.get().projectFiles).toEqual([{ name: "a.csv" }]));
    expect(h.listProjectFiles).toHaveBeenCalledWith("p1");
    h.handlers.onRefFetchStart("r1", "Title");
    h.handlers.onRefFetchDone("r1", "pdf", "tl;dr", 3);
    h.handlers.onRefFetchFailed("r2", "boom");
    expect(h.store.get().refFetchEvents.map((e) => [e.type, e.id.slice(0, 4), e.runId])).toEqual([
      ["ref_fetch.start", "rfs-", ""],
      ["ref_fetch.done", "rfd-", ""],
      ["ref_fetch.failed", "rff-", ""],
    ]);
    expect(h.store.get().refFetchEvents[1]).toMatchObject({ source: "pdf", tldrPreview: "tl;dr", keyClaimCount: 3 });
  });
});
