import { describe, expect, it } from "vitest";
import { citationLabel, indexReferences, isOnlyRefTokens, splitCitations, type CitationSegment } from "./citations";
import type { Reference } from "./model";

const ref = (id: string, num: number): Reference => ({ id, num, authors: "", year: 2000, title: id, journal: "", verified: false });
const index = indexReferences([ref("smith-2020", 1), ref("r_2", 2), ref("old", 3), ref("new", 3)]);

const view = (segs: CitationSegment[]) =>
  segs.map((s) => (s.kind === "text" ? s.text : `{${citationLabel(s)}${s.ref ? `:${s.ref.id}` : ""}}`)).join("");

describe("splitCitations", () => {
  it.each([
    ["full id token", "See [[ref:smith-2020]].", "See {[1]:smith-2020}."],
    ["one bracket missing on both sides", "A [ref:r_2] b", "A {[2]:r_2} b"],
    ["missing closing bracket", "A [[ref:r_2] b", "A {[2]:r_2} b"],
    ["missing opening bracket", "A [ref:r_2]] b", "A {[2]:r_2} b"],
    ["unknown id shows ?", "x [[ref:nobody]]", "x {[?]}"],
    ["a space inside an id is no token", "x [[ref:smith 2020]]", "x [[ref:smith 2020]]"],
    ["number token of digits only", "x [2] y [12]", "x {[2]:r_2} y {[12]}"],
    ["shared num resolves to the later reference", "[3]", "{[3]:new}"],
    ["letters in brackets stay text", "[a1] [ ]", "[a1] [ ]"],
    ["tokens back to back", "[1][[ref:r_2]]", "{[1]:smith-2020}{[2]:r_2}"],
  ])("%s", (_name, text, expected) => {
    expect(view(splitCitations(text, index))).toBe(expected);
  });

  it("keeps to the full id form when strict", () => {
    expect(view(splitCitations("a [ref:r_2] [[ref:r_2]]", index, true))).toBe("a [ref:r_2] {[2]:r_2}");
  });
});

describe("isOnlyRefTokens", () => {
  it.each([
    [" [[ref:a]] [[ref:b-2]]", true],
    [" ", true],
    [" [[ref:a]] and", false],
    ["[3]", false],
  ])("%j → %j", (text, expected) => {
    expect(isOnlyRefTokens(text)).toBe(expected);
  });
});
