import { describe, expect, it } from "vitest";
import { filterSlashItems, keepsSlashMenuOpen, opensSlashMenu, slashMenuPosition } from "./slash";

describe("filterSlashItems", () => {
  it.each([
    ["", ["Section", "Subsection", "Figure", "Table", "Equation"]],
    ["tab", ["Table"]],
    ["TAB", ["Table"]],
    ["表", ["Table"]],
    ["图", ["Figure"]],
    ["s", ["Section", "Subsection"]],
    ["sub", ["Subsection"]],
    ["h2", ["Subsection"]],
    ["e", ["Equation"]],
    ["x", []],
  ])("%j lists %j", (query, labels) => {
    expect(filterSlashItems(query).map((i) => i.label)).toEqual(labels);
  });
});

describe("menu opening and closing", () => {
  it.each([
    ["/", true],
    ["Hello\n/", true],
    ["a /", true],
    ["a\t/", true],
    ["and/", false],
    ["1/", false],
    ["no slash", false],
  ])("text before caret %j opens: %j", (text, expected) => {
    expect(opensSlashMenu(text)).toBe(expected);
  });

  it.each([
    ["", true],
    ["tab", true],
    ["x", false],
    ["ta b", false],
    ["s".repeat(16), false],
  ])("query %j keeps it open: %j", (query, expected) => {
    expect(keepsSlashMenuOpen(query)).toBe(expected);
  });

  it("keeps the menu inside the viewport", () => {
    expect(slashMenuPosition(100, 200, 900, 600)).toEqual({ left: 100, top: 204 });
    expect(slashMenuPosition(850, 500, 900, 600)).toEqual({ left: 700, top: 340 });
  });
});
