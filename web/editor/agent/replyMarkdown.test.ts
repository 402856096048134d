// @vitest-environment jsdom
// happy-dom walks the tree in a way the sanitiser cannot use, so these cases run in jsdom.
import { describe, expect, it } from "vitest";
import { renderReply } from "./replyMarkdown";

describe("renderReply", () => {
  it.each([
    ["hard breaks inside a paragraph", "one\ntwo", "<p>one<br>\ntwo</p>"],
    ["strikethrough", "~~gone~~", "<s>gone</s>"],
    ["tables", "| a | b |\n|---|---|\n| 1 | 2 |", "<td>1</td>"],
    ["autolinks open outside", "see https://example.org now", 'href="https://example.org" target="_blank" rel="noopener noreferrer"'],
    ["task lists", "- [x] done\n- [ ] open", 'class="qa-task" disabled="" checked=""'],
    ["headings", "# Title", "<h1>Title</h1>"],
    ["code", "`x`", "<code>x</code>"],
  ])("renders %s", (_name, source, fragment) => {
    expect(renderReply(source)).toContain(fragment);
  });

  it.each([
    ["raw HTML stays text", "<img src=x onerror=alert(1)>", "<img"],
    ["script links are dropped", "[x](javascript:alert(1))", "href"],
    ["event attributes never appear", "<b onclick=alert(1)>hi</b>", "<b"],
    ["a data link is dropped", "[x](data:text/html;base64,PHNjcmlwdD4=)", "href"],
  ])("%s", (_name, source, forbidden) => {
    expect(renderReply(source)).not.toContain(forbidden);
  });

  it("a bracketed line that is not a stop notice renders as text", () => {
    expect(renderReply("[note]")).toBe("<p>[note]</p>\n");
  });
});
