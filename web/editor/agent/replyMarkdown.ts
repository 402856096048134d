import DOMPurify from "dompurify";
import MarkdownIt from "markdown-it";

/** Replies: CommonMark with tables, strikethrough, autolinks, task lists; every newline a hard break; no raw HTML. */
const md = new MarkdownIt({ html: false, linkify: true, breaks: true, typographer: false });

// Task list items: "[ ] " or "[x] " at the start of a list item's text becomes a disabled check box.
md.core.ruler.after("inline", "task-lists", (state) => {
  const tokens = state.tokens;
  for (let i = 2; i < tokens.length; i++) {
    const inline = tokens[i];
    if (inline.type !== "inline" || tokens[i - 1].type !== "paragraph_open" || tokens[i - 2].type !== "list_item_open") continue;
    const first = inline.children?.[0];
    if (!first || first.type !== "text") continue;
    const match = /^\[([ xX])\] /.exec(first.content);
    if (!match) continue;
    first.content = first.content.slice(match[0].length);
    const box = new state.Token("html_inline", "", 0);
    box.content = `<input type="checkbox" class="qa-task" disabled${match[1] === " " ? "" : " checked"}> `;
    inline.children!.unshift(box);
    tokens[i - 2].attrJoin("class", "qa-task-item");
  }
});

const defaultLink = md.renderer.rules.link_open ?? ((tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options));
md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
  tokens[idx].attrSet("target", "_blank");
  tokens[idx].attrSet("rel", "noopener noreferrer");
  return defaultLink(tokens, idx, options, env, self);
};

/** Renders an assistant reply to sanitised HTML for the thread panel. */
export function renderReply(markdown: string): string {
  const html = md.render(markdown);
  return DOMPurify.sanitize(html, { ADD_ATTR: ["target"], FORBID_TAGS: ["style", "form"] });
}
