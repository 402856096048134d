// Markdown stripping: the text area shows prose without markup, never rendered Markdown.

const boundary = "[^A-Za-z0-9_*]";

/** Each step of stripping, in the order they are applied. */
export const strippingSteps: readonly ((text: string) => string)[] = [
  // 1. Escaped control sequences written out as two characters.
  (t) => t.replace(/\\n/g, "\n").replace(/\\t/g, "  ").replace(/\\r/g, ""),
  // 2. Heading marks at the start of a line.
  (t) => t.replace(/^#{1,6}[ \t]+/gm, ""),
  // 3. Strong emphasis.
  (t) => t.replace(/\*\*([^*\n]+)\*\*/g, "$1").replace(/__([^_\n]+)__/g, "$1"),
  // 4. Emphasis with one marker, only where the marker stands apart from words.
  (t) =>
    t
      .replace(new RegExp(`(^|${boundary})\\*([^*\\n]+?)\\*(?=${boundary}|$)`, "g"), "$1$2")
      .replace(new RegExp(`(^|${boundary})_([^_\\n]+?)_(?=${boundary}|$)`, "g"), "$1$2"),
  // 5. Horizontal rules.
  (t) => t.replace(/^[ \t]*(?:-{3,}|\*{3,}|_{3,})[ \t]*$/gm, ""),
  // 6. List markers, bulleted and numbered.
  (t) => t.replace(/^[ \t]*[-*+][ \t]+/gm, "").replace(/^[ \t]*\d+\.[ \t]+/gm, ""),
  // 7. Quote markers.
  (t) => t.replace(/^[ \t]*>[ \t]?/gm, ""),
  // 8. Inline code.
  (t) => t.replace(/`([^`\n]+)`/g, "$1"),
  // 9. Code fence lines.
  (t) => t.replace(/^[ \t]*```.*$/gm, ""),
  // 10. Links keep their text.
  (t) => t.replace(/\[([^\]\n]*)\]\(([^)\n]*)\)/g, "$1"),
  // 11. At most one blank line in a row, no surrounding white space.
  (t) => t.replace(/\n{3,}/g, "\n\n").trim(),
];

/** Removes Markdown markup from section text for display. */
export function stripMarkdown(text: string): string {
  return strippingSteps.reduce((t, step) => step(t), text);
}
