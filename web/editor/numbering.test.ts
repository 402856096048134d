import { describe, expect, it } from "vitest";
import { displayNumbers } from "./numbering";

const chunks = (...levels: (number | string)[]) =>
  levels.map((s) => (typeof s === "number" ? { heading: "H", level: s } : { heading: s, level: 1 }));

describe("displayNumbers", () => {
  it.each([
    ["levels 1,2,2,1,2", chunks(1, 2, 2, 1, 2), ["1", "1.1", "1.2", "2", "2.1"]],
    ["levels 1,3 leave an empty middle counter", chunks(1, 3), ["1", "1..1"]],
    ["a level-2 chunk first", chunks(2, 2, 1), [".1", ".2", "1"]],
    ["deeper counters drop when a shallower chunk comes", chunks(1, 2, 3, 2, 3), ["1", "1.1", "1.1.1", "1.2", "1.2.1"]],
    ["Abstract in any case and padding is unnumbered", chunks("  ABSTRACT ", 1, "abstract", 1), ["", "1", "", "2"]],
    ["a level below 1 counts as 1", chunks(0, 1), ["1", "2"]],
  ])("%s", (_name, input, expected) => {
    expect(displayNumbers(input)).toEqual(expected);
  });
});
