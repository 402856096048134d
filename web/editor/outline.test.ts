import { describe, expect, it } from "vitest";
import { authorsDiffer, splitAuthors } from "./authors";
import { cancelsKey, revealFollowDelta } from "./followmode";
import type { Block, DraftChunk } from "./model";
import { blockRowName, draftChunkRows, rowIndent } from "./outline";
import { standardScrollTop } from "./scroll";

const chunk = (id: string, heading: string, text: string, parentId: string | null = null, level = 1): DraftChunk => ({
  id,
  num: "",
  heading,
  paragraphs: text ? [text] : [],
  parentId,
  level,
});
const block = (id: string, sectionId: string, sortOrder: number, extra: Partial<Block> = {}): Block => ({
  id,
  sectionId,
  blockType: "table",
  label: "",
  caption: "",
  data: {},
  sortOrder,
  updatedAt: "",
  ...extra,
});

describe("draftChunkRows", () => {
  const chunks = [chunk("a", "Methods", "one two three"), chunk("a1", "Setup", "four five", "a", 2), chunk("a2", "Deep", "six", "a1", 3), chunk("b", "Results", "")];
  const blocks = [block("t2", "a", 2, { label: "Table 2" }), block("t1", "a", 1, { caption: "Yields of all runs" }), block("e1", "b", 0, { blockType: "equation" })];

  it("counts words over the subtree and lists blocks by sortOrder at one level deeper", () => {
    expect(draftChunkRows(chunks, blocks, "").map((r) => [r.id, r.name, r.meta ?? "", r.level])).toEqual([
      ["sec-a", "Methods", "6 words", 1],
      ["fig-t1", "Yields of all runs", "", 2],
      ["fig-t2", "Table 2", "", 2],
      ["sec-a1", "Setup", "3 words", 2],
      ["sec-a2", "Deep", "1 words", 3],
      ["sec-b", "Results", "0 words", 1],
      ["fig-e1", "Untitled equation", "", 2],
    ]);
  });

  it("filters chunk and block rows separately by the search text", () => {
    expect(draftChunkRows(chunks, blocks, "TABLE").map((r) => r.id)).toEqual(["fig-t2"]);
    expect(draftChunkRows(chunks, blocks, "meth").map((r) => r.id)).toEqual(["sec-a"]);
  });
});

describe("outline rules", () => {
  it.each([
    [{ caption: "x".repeat(41), label: "L", blockType: "figure" }, "x".repeat(40) + "..."],
    [{ caption: "x".repeat(40), label: "L", blockType: "figure" }, "x".repeat(40)],
    [{ caption: "", label: "Figure 3", blockType: "figure" }, "Figure 3"],
    [{ caption: "", label: "", blockType: "table" }, "Untitled table"],
  ])("block row name %#", (b, expected) => {
    expect(blockRowName(b)).toBe(expected);
  });

  it.each([
    [1, 0],
    [2, 38],
    [4, 66],
  ])("indents level %i by %i px", (level, px) => {
    expect(rowIndent(level)).toBe(px);
  });
});

describe("authors line", () => {
  it.each([
    ["Ada Lovelace；Alan Turing, Grace Hopper", ["Ada Lovelace", "Alan Turing", "Grace Hopper"]],
    ["  A,, B;  C，D  ", ["A", "B", "C", "D"]],
    ["", []],
  ])("%j → %j", (line, expected) => {
    expect(splitAuthors(line)).toEqual(expected);
  });

  it("compares lists as joined text", () => {
    expect(authorsDiffer(["A", "B"], ["A", "B"])).toBe(false);
    expect(authorsDiffer(["A", "B"], ["B", "A"])).toBe(true);
  });
});

describe("viewport rules", () => {
  it.each([
    [1000, 100, 800, 1000 - 72 - (800 - 72 - 160 - 100) / 2],
    [1000, 900, 800, 1000 - 72],
  ])("standard scroll of an element at %d, %d high, viewport %d", (top, height, vh, expected) => {
    expect(standardScrollTop(top, height, vh)).toBe(expected);
  });

  it.each([
    ["PageDown", false, false, true],
    [" ", false, false, true],
    ["ArrowUp", true, false, false],
    ["End", false, true, false],
    ["a", false, false, false],
  ])("key %j in text field %j, side panel %j is cancelled: %j", (key, inText, inPanel, expected) => {
    expect(cancelsKey(key, inText, inPanel)).toBe(expected);
  });

  it("scrolls a revealing chunk back above the voice bar band", () => {
    expect(revealFollowDelta(700, 800)).toBe(120);
    expect(revealFollowDelta(500, 800)).toBe(0);
  });
});
