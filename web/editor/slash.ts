// The slash menu: its items, its filter and when it opens or closes.

/** What an insertion creates. */
export type InsertKind = "section" | "subsection" | "figure" | "table" | "equation";

/** One item of the slash menu. */
export interface SlashItem {
  kind: InsertKind;
  label: string;
  keywords: readonly string[];
}

/** The slash menu's items in the order shown. */
export const slashItems: readonly SlashItem[] = [
  { kind: "section", label: "Section", keywords: ["section", "heading", "h1", "章节"] },
  { kind: "subsection", label: "Subsection", keywords: ["subsection", "sub", "h2", "子章节"] },
  { kind: "figure", label: "Figure", keywords: ["figure", "image", "img", "photo", "图", "图片"] },
  { kind: "table", label: "Table", keywords: ["table", "表格", "表"] },
  { kind: "equation", label: "Equation", keywords: ["equation", "eq", "math", "formula", "公式"] },
];

/** Items whose label or one of whose keywords starts with the query (all items for an empty query). */
export function filterSlashItems(query: string): SlashItem[] {
  if (query === "") return [...slashItems];
  const q = query.toLowerCase();
  return slashItems.filter((item) => item.label.toLowerCase().startsWith(q) || item.keywords.some((k) => k.startsWith(q)));
}

/** True when the text before the caret ends with a "/" that starts a word (line start, space or tab before it). */
export function opensSlashMenu(textBeforeCaret: string): boolean {
  if (!textBeforeCaret.endsWith("/")) return false;
  const before = textBeforeCaret.length >= 2 ? textBeforeCaret[textBeforeCaret.length - 2] : undefined;
  return before === undefined || before === "\n" || before === " " || before === "\t";
}

/** False when a query must close the menu: no match, a space in it, or more than 15 characters. */
export function keepsSlashMenuOpen(query: string): boolean {
  return !/\s/.test(query) && query.length <= 15 && filterSlashItems(query).length > 0;
}

/** The menu's top-left corner: 4 px under the caret, kept 200 px from the right and 260 px from the bottom edge. */
export function slashMenuPosition(caretX: number, caretBottom: number, viewportWidth: number, viewportHeight: number) {
  return {
    left: Math.max(0, Math.min(caretX, viewportWidth - 200)),
    top: Math.max(0, Math.min(caretBottom + 4, viewportHeight - 260)),
  };
}
