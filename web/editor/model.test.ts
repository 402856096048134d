import { describe, expect, it } from "vitest";
import { chunksFromSections, isVerified, loadPaper, nextSectionNumber, wordCount } from "./model";

describe("loadPaper", () => {
  it("substitutes the defaults for missing, empty or mistyped fields", () => {
    const p = loadPaper({ id: "p1", authors: "Ada Lovelace", abstract: 7, keywords: null, paper_type: "", language: "" }, 2031);
    expect(p).toMatchObject({
      id: "p1",
      title: "",
      authors: [],
      abstract: "",
      keywords: [],
      setup: { paperType: "long_paper", citationFormat: "ACS", language: "en", researchField: "", targetVenue: "", title: "" },
      chunks: [],
      blocks: null,
      references: null,
      todos: null,
      projectMemoryLength: 0,
      sessionMemoryLength: 0,
    });
  });

  it("keeps the given fields and measures the memories", () => {
    const p = loadPaper({
      id: "p2",
      title: "T",
      authors: ["A", "B"],
      paper_type: "survey",
      citation_format: "IEEE",
      research_field: "Chemistry",
      target_venue: "JACS",
      language: "zh",
      sections: [],
      blocks: [],
      references: [],
      todos: [{ id: "t" }],
      projectMemory: "abcd",
      sessionMemory: "xy",
    });
    expect(p.setup).toEqual({ paperType: "survey", title: "T", researchField: "Chemistry", targetVenue: "JACS", citationFormat: "IEEE", language: "zh" });
    expect(p.authors).toEqual(["A", "B"]);
    expect(p.chunks).toEqual([]);
    expect(p.blocks).toEqual([]);
    expect(p.references).toBeNull();
    expect(p.todos).toHaveLength(1);
    expect([p.projectMemoryLength, p.sessionMemoryLength]).toEqual([4, 2]);
  });

  it("fills reference defaults at load", () => {
    const p = loadPaper(
      {
        id: "p",
        references: [
          { id: "r1", num: 1, authors: "", year: undefined, title: "", journal: "", verified: 0 },
          { id: "r2", num: 2, authors: "X", year: 1999, title: "Y", journal: "Z", verified: 1, doi: "10.1/x" },
        ],
      },
      2031,
    );
    expect(p.references).toEqual([
      { id: "r1", num: 1, authors: "Author(s)", year: 2031, title: "Untitled", journal: "Journal", verified: false },
      { id: "r2", num: 2, authors: "X", year: 1999, title: "Y", journal: "Z", verified: true, doi: "10.1/x" },
    ]);
  });
});

describe("chunksFromSections", () => {
  it("maps sections and fills number, heading, paragraphs and level by position", () => {
    expect(
      chunksFromSections([
        { id: "a", num: "7", title: "Intro", content: "Hello", parent_id: null, level: 1 },
        { id: "b", title: "", content: "", parent_id: "a", level: 2 },
        { id: "c" },
      ]),
    ).toEqual([
      { id: "a", num: "7", heading: "Intro", paragraphs: ["Hello"], parentId: null, level: 1 },
      { id: "b", num: "2", heading: "Draft Chunk 2", paragraphs: [], parentId: "a", level: 2 },
      { id: "c", num: "3", heading: "Draft Chunk 3", paragraphs: [], parentId: null, level: 1 },
    ]);
  });
});

describe("small rules", () => {
  it.each([
    [1, true],
    [true, true],
    [0, false],
    [false, false],
    [undefined, false],
    ["1", false],
  ])("verified %j → %j", (value, expected) => {
    expect(isVerified(value)).toBe(expected);
  });

  it("counts words across paragraphs joined by a space", () => {
    const chunk = { id: "x", num: "1", heading: "h", parentId: null, level: 1 };
    expect(wordCount({ ...chunk, paragraphs: ["one two", "three\nfour "] })).toBe(4);
    expect(wordCount({ ...chunk, paragraphs: ["  "] })).toBe(0);
    expect(wordCount({ ...chunk, paragraphs: [] })).toBe(0);
    expect(wordCount({ ...chunk, paragraphs: ["\u00a0a\u3000b\tc"] })).toBe(3);
  });

  it("counts a chunk's new text, not the count of its old one", () => {
    const chunk = { id: "x", num: "1", heading: "h", parentId: null, level: 1, paragraphs: ["one two"] };
    expect(wordCount(chunk)).toBe(2);
    expect(wordCount({ ...chunk, isEdited: true })).toBe(2);
    expect(wordCount({ ...chunk, paragraphs: ["one two three"] })).toBe(3);
  });

  it("numbers a new section after the existing chunks", () => {
    expect(nextSectionNumber(0)).toBe("1");
    expect(nextSectionNumber(4)).toBe("5");
  });
});
