import { describe, expect, it } from "vitest";
import { groupChunks, subtreeIds } from "./groups";
import type { DraftChunk } from "./model";

const c = (id: string, parentId: string | null = null): DraftChunk => ({ id, num: "", heading: id, paragraphs: [], parentId, level: 1 });
const shape = (chunks: DraftChunk[]) => groupChunks(chunks).map((g) => [g.rootId, g.members.map((m) => m.id)]);

describe("groupChunks", () => {
  it.each([
    ["roots with their nested chunks", [c("a"), c("a1", "a"), c("a2", "a1"), c("b"), c("b1", "b")], [["a", ["a", "a1", "a2"]], ["b", ["b", "b1"]]]],
    ["a missing parent makes its own root", [c("a"), c("x", "gone"), c("x1", "x")], [["a", ["a"]], ["x", ["x", "x1"]]]],
    ["a child before its parent orders the group by its first member", [c("a1", "a"), c("b"), c("a")], [["a", ["a1", "a"]], ["b", ["b"]]]],
    ["members scattered keep list order", [c("a"), c("b"), c("a1", "a")], [["a", ["a", "a1"]], ["b", ["b"]]]],
    ["parents that loop form one group without hanging", [c("p", "q"), c("q", "p"), c("z")], [["p", ["p", "q"]], ["z", ["z"]]]],
  ])("%s", (_name, chunks, expected) => {
    expect(shape(chunks as DraftChunk[])).toEqual(expected);
  });
});

describe("subtreeIds", () => {
  it("collects every chunk nested under a section, whatever the list order", () => {
    const list = [c("c2", "c1"), c("a"), c("c1", "a"), c("b"), c("b1", "b")];
    expect([...subtreeIds(list, "a")].sort()).toEqual(["a", "c1", "c2"]);
    expect([...subtreeIds(list, "missing")]).toEqual(["missing"]);
  });
});
