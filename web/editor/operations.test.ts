import { describe, expect, it, vi } from "vitest";
import { DocumentStore, emptyDocument } from "./documentstore";
import type { DraftChunk } from "./model";
import { createEditorOperations, type OperationsApi } from "./operations";

const chunk = (id: string, heading = id, level = 1): DraftChunk => ({ id, num: "", heading, paragraphs: [""], parentId: null, level });

function setup(chunks: DraftChunk[] = [], paperId: string | null = "p1", apiOverrides: Partial<OperationsApi> = {}) {
  const store = new DocumentStore({ ...emptyDocument(), paperId, chunks });
  let serial = 0;
  const api: OperationsApi = {
    updatePaper: vi.fn(async () => ({})),
    addSection: vi.fn(async () => ({ id: `s${++serial}` })),
    updateSection: vi.fn(async () => ({})),
    reorderSections: vi.fn(async () => ({})),
    deleteSection: vi.fn(async () => ({})),
    addBlock: vi.fn(async (_p: string, sectionId: string, blockType: string) => ({ id: "b1", sectionId, blockType, label: "Table 1", caption: "", data: {}, sortOrder: 0, updatedAt: "t0" })),
    updateBlock: vi.fn(async () => ({ updatedAt: "t1" })),
    getPaper: vi.fn(async () => ({ id: "p1", blocks: [{ id: "b1", sectionId: "a", blockType: "table", caption: "theirs", updatedAt: "t9" }] })),
    ...apiOverrides,
  };
  const notify = vi.fn();
  const removeSubtree = vi.fn();
  const ops = createEditorOperations({
    store,
    api,
    notify,
    nextFrame: (cb) => cb(),
    revealNewChunk: () => {},
    revealBlock: () => {},
    removeSubtree,
    now: () => 99,
  });
  return { store, api, notify, ops, removeSubtree, headings: () => store.get().chunks.map((c) => c.heading) };
}

describe("adding sections", () => {
  it("names the first one Introduction and later ones by their number", async () => {
    const h = setup();
    await h.ops.addSection();
    await h.ops.addSection();
    await h.ops.addSection(1, "subsection");
    await h.ops.addSection(0);
    expect(h.headings()).toEqual(["Section 4", "Introduction", "Subsection", "Section 2"]);
    expect(h.api.addSection).toHaveBeenNthCalledWith(3, "p1", { num: "3", title: "Subsection", content: "", order: 1, level: 2 });
    const sub = h.store.get().chunks[2]!;
    expect(sub).toMatchObject({ id: "s3", level: 2, parentId: "s1", paragraphs: [""], isNew: true });
  });

  it("keeps a chunk with a local id when creation fails and never sends its text", async () => {
    const h = setup([], "p1", { addSection: vi.fn(async () => Promise.reject(new Error("API error: 500"))) });
    const created = await h.ops.addSection();
    expect(created.id).toBe("local-99");
    h.ops.saveContent("local-99", "typed");
    expect(h.store.get().chunks[0]!.paragraphs).toEqual(["typed"]);
    expect(h.api.updateSection).not.toHaveBeenCalled();
    expect(h.notify).not.toHaveBeenCalled();
  });
});

describe("adding blocks", () => {
  it.each([
    ["no paper", null, [chunk("a")], ["No section", "Add a section first before inserting blocks"]],
    ["no chunks", "p1", [], ["No section", "Add a section first before inserting blocks"]],
    ["a table after Methods", "p1", [chunk("a", "Intro"), chunk("b", "Methods")], ["Added", 'Table added to "Methods"']],
  ])("with %s", async (_name, paperId, chunks, toast) => {
    const h = setup(chunks, paperId);
    await h.ops.addBlock(5, "table");
    expect(h.notify).toHaveBeenCalledWith(...toast);
  });

  it("anchors to the chunk before the position, clamped to the first", async () => {
    const h = setup([chunk("a"), chunk("b")]);
    await h.ops.insert(0, "equation");
    expect(h.api.addBlock).toHaveBeenCalledWith("p1", "a", "equation");
    expect(h.store.get().blocks).toHaveLength(1);
  });

  it("reports a failed creation with the requested type", async () => {
    const h = setup([chunk("a")], "p1", { addBlock: vi.fn(async () => Promise.reject(new Error("x"))) });
    await h.ops.addBlock(1, "figure");
    expect(h.notify).toHaveBeenCalledWith("Failed", "Could not create figure");
    expect(h.store.get().blocks).toEqual([]);
  });
});

describe("block saving", () => {
  const withBlock = (api: Partial<OperationsApi> = {}) => {
    const h = setup([chunk("a")], "p1", api);
    h.store.update({ blocks: [{ id: "b1", sectionId: "a", blockType: "table", label: "", caption: "c0", data: {}, sortOrder: 0, updatedAt: "t0" }] });
    return h;
  };

  it("sends the held stamp and keeps the answered one", async () => {
    const h = withBlock();
    await h.ops.updateBlock("b1", { caption: "c1" });
    expect(h.api.updateBlock).toHaveBeenCalledWith("p1", "b1", { caption: "c1", expectedUpdatedAt: "t0" });
    expect(h.store.get().blocks[0]).toMatchObject({ caption: "c1", updatedAt: "t1" });
  });

  it("sends the older stamp for a second change before the first answer and reloads on STALE_BLOCK", async () => {
    let answerFirst!: (v: { updatedAt: string }) => void;
    const updateBlock = vi
      .fn()
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockImplementationOnce(async () => Promise.reject(Object.assign(new Error("STALE_BLOCK"), { currentUpdatedAt: "t1" })));
    const h = withBlock({ updateBlock });
    const first = h.ops.updateBlock("b1", { caption: "c1" });
    const second = h.ops.updateBlock("b1", { caption: "c2" });
    answerFirst({ updatedAt: "t1" });
    await Promise.all([first, second]);
    expect(updateBlock.mock.calls.map((c) => c[2].expectedUpdatedAt)).toEqual(["t0", "t0"]);
    expect(h.notify).toHaveBeenCalledWith("Reloaded", "Block was updated elsewhere — refreshed");
    expect(h.store.get().blocks).toMatchObject([{ id: "b1", caption: "theirs", updatedAt: "t9" }]);
  });

  it("keeps the local change when the save fails otherwise", async () => {
    const h = withBlock({ updateBlock: vi.fn(async () => Promise.reject(new Error("API error: 500"))) });
    await h.ops.updateBlock("b1", { data: { latex: "x" } });
    expect(h.notify).toHaveBeenCalledWith("Save failed", "Could not persist block");
    expect(h.store.get().blocks[0]).toMatchObject({ data: { latex: "x" }, updatedAt: "t0" });
  });
});

describe("paper fields, headings, order and deletion", () => {
  it("saves title and authors only when they change", () => {
    const h = setup();
    h.store.update({ title: "T", authors: ["A", "B"] });
    h.ops.saveTitle("  T ");
    h.ops.saveAuthors("A, B");
    expect(h.api.updatePaper).not.toHaveBeenCalled();
    h.ops.saveTitle(" New ");
    h.ops.saveAuthors("A；B, C");
    expect(h.api.updatePaper).toHaveBeenNthCalledWith(1, "p1", { title: "New" });
    expect(h.api.updatePaper).toHaveBeenNthCalledWith(2, "p1", { authors: ["A", "B", "C"] });
    expect(h.store.get().setup.title).toBe("New");
  });

  it.each([
    ["rename", (h: ReturnType<typeof setup>) => h.ops.saveHeading("a", "New"), { updateSection: vi.fn(async () => Promise.reject(new Error("x"))) }, ["Save failed", "Could not rename the chunk"]],
    ["reorder", (h: ReturnType<typeof setup>) => h.ops.reorder(["b", "a"]), { reorderSections: vi.fn(async () => Promise.reject(new Error("x"))) }, ["Reorder failed", "Could not save the new order"]],
    ["delete", (h: ReturnType<typeof setup>) => h.ops.deleteChunk("a"), { deleteSection: vi.fn(async () => Promise.reject(new Error("x"))) }, ["Delete failed", "Could not remove the chunk"]],
  ])("reports a failed %s and keeps the screen's change", async (_name, act, api, toast) => {
    const h = setup([chunk("a"), chunk("b")], "p1", api as Partial<OperationsApi>);
    act(h);
    await vi.waitFor(() => expect(h.notify).toHaveBeenCalledWith(...toast));
  });

  it("reorders the list and deletes a chunk's subtree blocks", () => {
    const h = setup([chunk("a"), { ...chunk("a1"), parentId: "a" }, chunk("b")]);
    h.store.update({ blocks: [{ id: "x", sectionId: "a1", blockType: "table", label: "", caption: "", data: {}, sortOrder: 0, updatedAt: "" }] });
    h.ops.reorder(["b", "a", "a1"]);
    expect(h.store.get().chunks.map((c) => c.id)).toEqual(["b", "a", "a1"]);
    h.ops.deleteChunk("a");
    expect(h.removeSubtree).toHaveBeenCalledWith("a");
    expect(h.store.get().blocks).toEqual([]);
    expect(h.api.deleteSection).toHaveBeenCalledWith("p1", "a");
  });
});
