import { describe, expect, it } from "vitest";
import { stripMarkdown, strippingSteps } from "./markdown";

describe("stripMarkdown", () => {
  it.each([
    ["escaped line breaks, tabs and returns", "a\\nb\\tc\\r", "a\nb  c"],
    ["heading marks at a line start only", "# Title\n###\tSub\n####### seven\nx # not", "Title\nSub\n####### seven\nx # not"],
    ["heading mark needs a space after it", "#hashtag", "#hashtag"],
    ["strong emphasis with both markers", "**bold** and __strong__", "bold and strong"],
    ["strong emphasis does not cross a line", "**a\nb**", "**a\nb**"],
    ["single markers apart from words", "*it* _em_ (*x*)", "it em (x)"],
    ["single markers inside words stay", "2*3*4 snake_case_name a*b*", "2*3*4 snake_case_name a*b*"],
    ["horizontal rules become empty lines", "a\n---\n *****\n  ___  \nb", "a\n\nb"],
    ["bullets and numbers at a line start", "- one\n  * two\n+ three\n12. four\n3.no", "one\ntwo\nthree\nfour\n3.no"],
    ["quote markers with one following space", "> quoted\n>  two spaces", "quoted\n two spaces"],
    ["inline code", "use `npm ci` now", "use npm ci now"],
    ["code fence lines become empty", "```ts\nconst a = 1;\n```", "const a = 1;"],
    ["links keep their text", "see [the docs](https://x.org/a) here", "see the docs here"],
    ["citation tokens are left alone", "A [[ref:a1]] and [2].", "A [[ref:a1]] and [2]."],
    ["blank lines collapse and ends are trimmed", "\n\n a\n\n\n\nb \n", "a\n\nb"],
  ])("%s", (_name, input, expected) => {
    expect(stripMarkdown(input)).toBe(expected);
  });

  it("applies the eleven steps in order", () => {
    expect(strippingSteps).toHaveLength(11);
    expect(strippingSteps[4]!("a\n---\n *****\nb")).toBe("a\n\n\nb");
    // A rule of asterisks only survives to step 5 because step 3 needs text between its markers.
    expect(stripMarkdown("****")).toBe("");
    // Step 1 runs first, so an escaped line break can start a heading.
    expect(stripMarkdown("intro\\n## Methods")).toBe("intro\nMethods");
  });
});
