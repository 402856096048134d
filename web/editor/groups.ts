// Groups of chunks (a root and everything nested under it) and section subtrees.
import type { DraftChunk } from "./model";

/** One group: its root chunk and its members in list order. */
export interface ChunkGroup {
  rootId: string;
  members: DraftChunk[];
}

/**
 * Follows `parentId` upward while the parent is in the list; a chunk without a present parent is
 * its own root. Parents that loop back on themselves would never end the walk: the loop's member
 * that stands first in the list is taken as the root, so every member agrees on one group.
 */
export function rootOf(id: string, byId: ReadonlyMap<string, Pick<DraftChunk, "parentId">>, position?: ReadonlyMap<string, number>): string {
  const path: string[] = [id];
  const seen = new Set<string>(path);
  for (let current = id; ; ) {
    const parent = byId.get(current)?.parentId;
    if (parent == null || !byId.has(parent)) return current;
    if (seen.has(parent)) {
      const loop = path.slice(path.indexOf(parent));
      const pos = (x: string) => position?.get(x) ?? 0;
      return loop.reduce((best, x) => (pos(x) < pos(best) ? x : best));
    }
    seen.add(parent);
    path.push(parent);
    current = parent;
  }
}

/** Cuts the chunk list into groups ordered by the first position of any member. */
export function groupChunks(chunks: readonly DraftChunk[]): ChunkGroup[] {
  const byId = new Map(chunks.map((c) => [c.id, c]));
  const position = new Map(chunks.map((c, i) => [c.id, i]));
  const groups = new Map<string, ChunkGroup>();
  for (const chunk of chunks) {
    const root = rootOf(chunk.id, byId, position);
    let group = groups.get(root);
    if (!group) {
      group = { rootId: root, members: [] };
      groups.set(root, group);
    }
    group.members.push(chunk);
  }
  return [...groups.values()];
}

/** Ids of a section and, repeatedly, of every chunk whose parent is already in the set. */
export function subtreeIds(chunks: readonly Pick<DraftChunk, "id" | "parentId">[], sectionId: string): Set<string> {
  const set = new Set([sectionId]);
  for (let added = true; added; ) {
    added = false;
    for (const c of chunks) {
      if (c.parentId != null && set.has(c.parentId) && !set.has(c.id)) {
        set.add(c.id);
        added = true;
      }
    }
  }
  return set;
}
