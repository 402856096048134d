import { describe, expect, it } from "vitest";
import { drawSequence, sigilSeed, sigilShapes } from "./sigil";

describe("sigilSeed", () => {
  it.each([
    { text: "", seed: 0 },
    { text: "a", seed: 97 },
    { text: "ab", seed: 97 * 31 + 98 },
    // Long texts wrap to signed 32 bits, as the shift-subtract-add hash does.
    { text: "hello world, a long title", seed: [..."hello world, a long title"].reduce((h, ch) => ((h << 5) - h + ch.charCodeAt(0)) | 0, 0) },
  ])("'$text'", ({ text, seed }) => {
    expect(sigilSeed(text)).toBe(seed);
  });
});

describe("drawSequence", () => {
  it("a zero seed stays zero", () => {
    const draw = drawSequence(0);
    expect([draw(), draw()]).toEqual([0, 0]);
  });
  it("follows the multiplicative generator for a positive seed", () => {
    const draw = drawSequence(1);
    expect(draw()).toBeCloseTo(16807 / 2147483647, 15);
    expect(draw()).toBeCloseTo(282475249 / 2147483647, 15);
  });
  it("a negative seed keeps its sign and reads as state + 2^31", () => {
    const draw = drawSequence(-1);
    expect(draw()).toBeCloseTo((2 ** 31 - 16807) / 2147483647, 12);
  });
  it("draws stay within [0, 1)", () => {
    const draw = drawSequence(sigilSeed("p-1Some title"));
    for (let i = 0; i < 1000; i += 1) {
      const value = draw();
      expect(value >= 0 && value < 1).toBe(true);
    }
  });
});

describe("sigilShapes", () => {
  it("is the same for the same id and title", () => {
    expect(sigilShapes("p1", "Title", 900, 36)).toEqual(sigilShapes("p1", "Title", 900, 36));
    expect(sigilShapes("p1", "Title", 900, 36)).not.toEqual(sigilShapes("p2", "Title", 900, 36));
  });
  it.each([
    { words: 0, dots: 1 },
    { words: 799, dots: 1 },
    { words: 1600, dots: 2 },
    { words: 4800, dots: 6 },
    { words: 100000, dots: 6 },
  ])("$words words give $dots dots", ({ words, dots }) => {
    const shapes = sigilShapes("id", "t", words);
    expect(shapes.dots).toHaveLength(dots);
    expect(shapes.arcs.length).toBeGreaterThanOrEqual(3);
    expect(shapes.arcs.length).toBeLessThanOrEqual(5);
  });
});
