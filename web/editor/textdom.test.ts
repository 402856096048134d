import { describe, expect, it } from "vitest";
import { indexReferences } from "./citations";
import type { Reference } from "./model";
import { drawText, readBack, readBackForm } from "./textdom";

const index = indexReferences([{ id: "r2", num: 2, authors: "", year: 2000, title: "T", journal: "", verified: false } satisfies Reference]);

describe("drawing and reading back", () => {
  it("draws resolved and unresolved marks and reads them back as tokens", () => {
    const el = document.createElement("div");
    drawText(el, "Water [2] boils [[ref:gone]] at [7].\nNext", index);
    const marks = [...el.querySelectorAll(".q-cite")] as HTMLElement[];
    expect(marks.map((m) => [m.textContent, m.title, m.dataset.refId ?? null])).toEqual([
      ["[2]", "Reference 2 — click for details", "r2"],
      ["[?]", "Unknown reference", null],
      ["[7]", "Unknown reference", null],
    ]);
    expect(el.textContent).toBe("Water [2] boils [?] at [7].\nNext");
    expect(readBack(el)).toBe("Water [[ref:r2]] boils [[ref:gone]] at [7].\nNext");
  });

  it.each([
    ["line-break elements", "a<br>b", "a\nb"],
    ["paragraph and division elements end a line", "<div>a</div><p>b</p>c", "a\nb\nc"],
    ["other elements give their children", "<b>bo<i>ld</i></b>", "bold"],
    ["markup characters stay text", "&lt;b&gt; &amp;", "<b> &"],
  ])("reads %s", (_name, html, expected) => {
    const el = document.createElement("div");
    el.innerHTML = html;
    expect(readBack(el)).toBe(expected);
  });

  it("gives the read-back form of stored text", () => {
    expect(readBackForm("See [2] and [ref:r2] and [[ref:x]] [9]", index)).toBe("See [[ref:r2]] and [[ref:r2]] and [[ref:x]] [9]");
  });
});
