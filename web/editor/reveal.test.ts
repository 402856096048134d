import { describe, expect, it } from "vitest";
import { planReveal } from "./reveal";

const at = (from: string, to: string, ts: number[], k = 1) => {
  const plan = planReveal(from, to, k);
  if (!plan) throw new Error("expected a reveal");
  return ts.map((t) => plan.textAt(t));
};

describe("planReveal durations", () => {
  it.each([
    ["append short text uses the 4800 ms base", "", "Hello world", 1, 4800],
    ["append long text at 124 ms a character", "", "x".repeat(50), 1, 6200],
    ["append is capped at 16000 ms", "", "x".repeat(500), 1, 16000],
    ["a word replaced uses the 1200 ms base", "The blue sky.", "The red sky.", 1, 1200],
    ["an edit is capped at 6000 ms", "a" + "b".repeat(100) + "c", "a" + "d".repeat(100) + "c", 1, 6000],
    ["the seventh reveal lasts 0.6 times as long", "", "Hello world", 7, 4800 * 0.6],
    ["the sixth reveal lasts its normal time", "The blue sky.", "The red sky.", 6, 1200],
  ])("%s", (_name, from, to, k, duration) => {
    expect(planReveal(from, to, k)?.duration).toBeCloseTo(duration);
  });

  it.each([
    ["no change", "same", "same"],
    ["one appended character", "abc", "abcd"],
    ["only a citation inserted mid-text", "Water boils.", "Water boils [[ref:r1]]."],
    ["only citations appended", "Water boils.", "Water boils. [[ref:r1]] [[ref:r2]]"],
  ])("plays nothing for %s", (_name, from, to) => {
    expect(planReveal(from, to, 1)).toBeNull();
  });
});

describe("planReveal shown text", () => {
  it("appends added characters after the starting text", () => {
    expect(at("Hi", "Hi there", [0, 0.5, 0.99, 1])).toEqual(["Hi", "Hi th", "Hi ther", "Hi there"]);
  });

  it("types an insertion into the middle", () => {
    expect(at("A C", "A BB C", [0, 0.5, 1])).toEqual(["A C", "A BC", "A BB C"]);
  });

  it("erases a deletion, rounding the remaining part up", () => {
    expect(at("A xyz C", "A C", [0, 0.5, 0.9, 1])).toEqual(["A xyz C", "A xyC", "A xC", "A C"]);
  });

  it("erases the old middle in the first 35 % and types the new one after", () => {
    // "blue" → "red": the old word goes by 0.35, then the new one is typed.
    expect(at("The blue sky.", "The red sky.", [0, 0.175, 0.34, 0.35, 0.35 + 0.65 / 3, 0.999])).toEqual([
      "The blue sky.",
      "The bl sky.",
      "The b sky.",
      "The  sky.",
      "The r sky.",
      "The re sky.",
    ]);
  });
});
