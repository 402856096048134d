// Rows of the side panel's outline built from the document.
import type { Block, DraftChunk } from "./model";
import { wordCount } from "./model";

/** One row of the side panel or one card of the grid. */
export interface OutlineItem {
  id: string;
  name: string;
  kind: "section" | "figure" | "table" | "equation" | "file" | "ref";
  level: number;
  sectionId?: string;
  num?: string;
  meta?: string;
  sourceFile?: string;
  badge?: string;
  refId?: string;
  tldr?: string;
  usedInFigure?: boolean;
}

/** Left inset of a row by level: 24 + 14 × (level − 1) px above level 1, none at level 1. */
export function rowIndent(level: number): number {
  return level > 1 ? 24 + 14 * (level - 1) : 0;
}

/** The name of a block row: its caption cut to 40 characters, else its label, else "Untitled {type}". */
export function blockRowName(block: Pick<Block, "caption" | "label" | "blockType">): string {
  if (block.caption) return block.caption.length > 40 ? `${block.caption.slice(0, 40)}...` : block.caption;
  if (block.label) return block.label;
  return `Untitled ${block.blockType}`;
}

/** Words of each chunk together with every chunk nested under it, by chunk id. */
export function subtreeWordCounts(chunks: readonly DraftChunk[]): Map<string, number> {
  const children = new Map<string, DraftChunk[]>();
  for (const c of chunks) {
    if (c.parentId == null) continue;
    const list = children.get(c.parentId) ?? [];
    list.push(c);
    children.set(c.parentId, list);
  }
  const totals = new Map<string, number>();
  const visiting = new Set<string>();
  const total = (c: DraftChunk): number => {
    const known = totals.get(c.id);
    if (known !== undefined) return known;
    if (visiting.has(c.id)) return 0;
    visiting.add(c.id);
    let n = wordCount(c);
    for (const child of children.get(c.id) ?? []) n += total(child);
    visiting.delete(c.id);
    totals.set(c.id, n);
    return n;
  };
  for (const c of chunks) total(c);
  return totals;
}

/** The "Draft Chunks" rows: each matching chunk, then its matching blocks by `sortOrder`. */
export function draftChunkRows(chunks: readonly DraftChunk[], blocks: readonly Block[], search: string): OutlineItem[] {
  const q = search.toLowerCase();
  const words = subtreeWordCounts(chunks);
  const blocksBySection = new Map<string, Block[]>();
  for (const b of blocks) {
    const list = blocksBySection.get(b.sectionId) ?? [];
    list.push(b);
    blocksBySection.set(b.sectionId, list);
  }
  const rows: OutlineItem[] = [];
  for (const chunk of chunks) {
    if (q === "" || chunk.heading.toLowerCase().includes(q)) {
      rows.push({
        id: `sec-${chunk.id}`,
        name: chunk.heading,
        kind: "section",
        level: chunk.level,
        sectionId: chunk.id,
        num: chunk.num,
        meta: `${words.get(chunk.id) ?? 0} words`,
      });
    }
    const own = [...(blocksBySection.get(chunk.id) ?? [])].sort((a, b) => a.sortOrder - b.sortOrder);
    for (const block of own) {
      const name = blockRowName(block);
      if (q !== "" && !name.toLowerCase().includes(q)) continue;
      const item: OutlineItem = {
        id: `fig-${block.id}`,
        name,
        kind: block.blockType === "table" || block.blockType === "equation" ? block.blockType : "figure",
        level: chunk.level + 1,
        sectionId: chunk.id,
      };
      if (typeof block.data.sourceFile === "string") item.sourceFile = block.data.sourceFile;
      rows.push(item);
    }
  }
  return rows;
}
