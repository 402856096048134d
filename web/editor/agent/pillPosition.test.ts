import { describe, expect, it } from "vitest";
import { draggedPosition, isDrag, readPillPosition } from "./pillPosition";

describe("debug pill position", () => {
  it.each([
    [null, { top: 8, right: 12 }],
    ["not json", { top: 8, right: 12 }],
    ['{"top":40}', { top: 8, right: 12 }],
    ['{"top":"40","right":5}', { top: 8, right: 12 }],
    ['{"top":40,"right":5}', { top: 40, right: 5 }],
    ["[1,2]", { top: 8, right: 12 }],
  ])("reads %j as %j", (stored, pos) => expect(readPillPosition(stored)).toEqual(pos));

  it.each([
    [2.8, 2.8, false],
    [3, 3, true],
    [0, 4, false],
    [0, 4.1, true],
  ])("a movement of (%d, %d) is a drag: %s", (dx, dy, drag) => expect(isDrag(dx, dy)).toBe(drag));

  it.each([
    [{ top: 8, right: 12 }, 10, 20, { top: 28, right: 4 }],
    [{ top: 8, right: 12 }, -100, 1000, { top: 770, right: 112 }],
    [{ top: 100, right: 100 }, -2000, -500, { top: 4, right: 974 }],
  ])("from %j by (%d, %d) in 1024×800 lands at %j", (start, dx, dy, end) => {
    expect(draggedPosition(start, dx, dy, 1024, 800)).toEqual(end);
  });
});
