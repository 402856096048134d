import { describe, expect, it } from "vitest";
import { currentToolRecord, inputPreview, toolDuration, toolLabel, toolStepsDot, type LabelContext } from "./toolLabels";
import type { ToolCallRecord } from "./types";

const ctx: LabelContext = {
  chunksById: new Map([
    ["c3", { num: "3", heading: "Methods" }],
    ["c4", { num: "4", heading: "" }],
  ]),
};

describe("toolLabel", () => {
  const query45 = "graph neural networks for protein folding xyz";
  it.each([
    ["chunk_edit", { id: "c3", oldText: "" }, "Rewriting section 3 · Methods"],
    ["chunk_edit", { id: "c3", oldText: "old words" }, "Editing section 3 · Methods"],
    ["chunk_edit", { chunkId: "c4", oldText: "x" }, "Editing section 4"],
    ["chunk_edit", { sectionId: "missing" }, "Rewriting a section"],
    ["chunk_edit", {}, "Rewriting a section"],
    ["chunk_edit", { oldText: "x" }, "Editing a section"],
    ["chunk_read_outline", null, "Checking the outline"],
    ["chunk_read", {}, "Checking the outline"],
    ["chunk_read", { id: "c3" }, "Reading section 3 · Methods"],
    ["chunk_write", { num: "2", title: "Intro" }, "Creating section 2 · Intro"],
    ["chunk_write", { num: "2" }, "Creating section 2"],
    ["chunk_write", { num: 2, title: "Intro" }, "Creating a new section"],
    ["chunk_replace", { id: "c4" }, "Rewriting section 4"],
    ["chunk_replace", null, "Rewriting a section"],
    ["chunk_remove", { id: "c3" }, "Removing section 3 · Methods"],
    ["chunk_remove", {}, "Removing a section"],
    ["file_list", {}, "Listing project files"],
    ["file_read", { path: "data/raw/run1.csv" }, "Reading run1.csv"],
    ["file_read", { path: "/" }, "Reading /"],
    ["file_read", {}, "Reading a file"],
    ["file_write", { path: "notes.md", oldText: "a" }, "Editing notes.md"],
    ["file_write", { path: "notes.md" }, "Writing notes.md"],
    ["file_write", {}, "Writing a file"],
    ["file_edit", { path: "a/b.txt" }, "Editing b.txt"],
    ["file_delete", { path: "x.csv" }, "Deleting x.csv"],
    ["file_info", {}, "Inspecting a file"],
    ["ref_list", {}, "Checking references"],
    ["ref_add", {}, "Adding a reference"],
    ["ref_search", { query: "transformers" }, "Searching literature: transformers"],
    ["crossref_search", { query: query45 }, `Searching literature: ${query45.slice(0, 37)}…`],
    ["reference_search", { query: "x".repeat(40) }, `Searching literature: ${"x".repeat(40)}`],
    ["ref_search", {}, "Searching literature"],
    ["ui_focus_chunk", { id: "c3" }, "Jumping to section 3 · Methods"],
    ["ui_focus_chunk", {}, "Focusing a section"],
    ["paper_set_metadata", {}, "Setting paper details"],
    ["todo_write_plan", {}, "Todo Write Plan"],
  ])("%s %j → %s", (tool, input, label) => {
    expect(toolLabel(tool, input, ctx)).toBe(label);
  });

  it("cuts a 45-character query to its first 37 characters", () => {
    expect(query45).toHaveLength(45);
    const label = toolLabel("ref_search", { query: query45 });
    expect(label.replace("Searching literature: ", "")).toHaveLength(38);
  });

  it("reads a plain object lookup as well as a Map", () => {
    expect(toolLabel("chunk_read", { id: "k" }, { chunksById: { k: { num: "1.2", heading: "Aims" } } })).toBe("Reading section 1.2 · Aims");
    expect(toolLabel("chunk_read", { id: "toString" }, { chunksById: {} })).toBe("Reading a section");
  });
});

describe("inputPreview", () => {
  it.each([
    [null, null],
    [undefined, null],
    ["", null],
    ["plain", "plain"],
    [42, "42"],
    [true, "true"],
    [{}, null],
    [{ id: "c3", n: 2, deep: { a: 1 } }, 'id: c3  ·  n: 2  ·  deep: {"a":1}'],
    [{ text: "y".repeat(141) }, `text: ${"y".repeat(140)}…`],
    [{ text: "y".repeat(140) }, `text: ${"y".repeat(140)}`],
  ])("%j → %j", (input, preview) => {
    expect(inputPreview(input)).toBe(preview);
  });
});

describe("toolDuration", () => {
  const base: ToolCallRecord = { callId: "c", toolName: "t", input: null, status: "success", startedAt: 1000 };
  it.each<[Partial<ToolCallRecord>, string | null]>([
    [{ durationMs: 99 }, "<0.1s"],
    [{ durationMs: 100 }, "0.1s"],
    [{ durationMs: 2450, completedAt: 99999 }, "2.5s"],
    [{ completedAt: 3300 }, "2.3s"],
    [{}, null],
    [{ status: "running", durationMs: 500 }, null],
    [{ status: "preparing", completedAt: 2000 }, null],
    [{ status: "error", completedAt: 1050 }, "<0.1s"],
  ])("%j → %s", (over, text) => {
    expect(toolDuration({ ...base, ...over })).toBe(text);
  });
});

describe("ticker record and summary dot", () => {
  const r = (callId: string, status: ToolCallRecord["status"]): ToolCallRecord => ({ callId, toolName: "t", input: null, status, startedAt: 0 });
  it.each<[ToolCallRecord[], string | null]>([
    [[], null],
    [[r("a", "success"), r("b", "running"), r("c", "success")], "b"],
    [[r("a", "running"), r("b", "preparing")], "b"],
    [[r("a", "success"), r("b", "error")], "b"],
  ])("current record of %j is %s", (tools, id) => {
    expect(currentToolRecord(tools)?.callId ?? null).toBe(id);
  });

  it.each<[ToolCallRecord[], string, string]>([
    [[r("a", "error"), r("b", "running")], "running", "error"],
    [[r("a", "success")], "cancelled", "error"],
    [[r("a", "success"), r("b", "running"), r("c", "preparing")], "running", "running"],
    [[r("a", "preparing")], "running", "preparing"],
    [[r("a", "success")], "complete", "done"],
  ])("dot of %j with status %s is %s", (tools, status, dot) => {
    expect(toolStepsDot(tools, status)).toBe(dot);
  });
});
