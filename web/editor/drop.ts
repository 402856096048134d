// Where a dragged group lands and the chunk order that results.
import type { ChunkGroup } from "./groups";

/** Drop position while dragging over group `index`: before it in its upper half, else after it. */
export function dropPositionOver(index: number, pointerY: number, top: number, height: number): number {
  return pointerY < top + height / 2 ? index : index + 1;
}

/**
 * The chunk ids in their new order after dropping group `from` at position `to`, or null when
 * the drop changes nothing (on the group itself or right after it).
 */
export function reorderAfterDrop(groups: readonly ChunkGroup[], from: number, to: number): string[] | null {
  if (from < 0 || from >= groups.length || to < 0 || to > groups.length) return null;
  if (to === from || to === from + 1) return null;
  const order = [...groups];
  const [moved] = order.splice(from, 1);
  order.splice(to > from ? to - 1 : to, 0, moved!);
  return order.flatMap((g) => g.members.map((c) => c.id));
}
