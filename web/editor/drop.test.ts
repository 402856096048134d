import { describe, expect, it } from "vitest";
import { dropPositionOver, reorderAfterDrop } from "./drop";
import type { ChunkGroup } from "./groups";
import type { DraftChunk } from "./model";

const g = (...ids: string[]): ChunkGroup => ({ rootId: ids[0]!, members: ids.map((id) => ({ id }) as DraftChunk) });
const groups = [g("a", "a1"), g("b"), g("c", "c1"), g("d")];

describe("dropPositionOver", () => {
  it.each([
    [2, 110, 100, 40, 2],
    [2, 119.9, 100, 40, 2],
    [2, 120, 100, 40, 3],
    [0, 139, 100, 40, 1],
  ])("group %i, pointer %d over top %d height %d → %i", (index, y, top, height, expected) => {
    expect(dropPositionOver(index, y, top, height)).toBe(expected);
  });
});

describe("reorderAfterDrop", () => {
  it.each([
    ["on its own upper half", 1, 1, null],
    ["on the lower half of the group above", 1, dropPositionOver(0, 139, 100, 40), null],
    ["on the upper half of the group below", 1, dropPositionOver(2, 101, 100, 40), null],
    ["to the front", 2, 0, ["c", "c1", "a", "a1", "b", "d"]],
    ["down past one group", 0, 2, ["b", "a", "a1", "c", "c1", "d"]],
    ["to the end", 0, 4, ["b", "c", "c1", "d", "a", "a1"]],
    ["out of range", 0, 9, null],
  ])("%s", (_name, from, to, expected) => {
    expect(reorderAfterDrop(groups, from, to)).toEqual(expected);
  });
});
