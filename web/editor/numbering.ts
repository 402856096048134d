// Numbers shown before chunk headings, computed from the list order and levels alone.
import type { DraftChunk } from "./model";

/** True for a chunk headed "Abstract" in any case and padding: it is never numbered. */
export function isAbstractHeading(heading: string): boolean {
  return heading.trim().toLowerCase() === "abstract";
}

/** Display numbers of the chunks in list order ("" for an abstract). */
export function displayNumbers(chunks: readonly Pick<DraftChunk, "heading" | "level">[]): string[] {
  const counters: (number | undefined)[] = [];
  return chunks.map((chunk) => {
    if (isAbstractHeading(chunk.heading)) return "";
    const depth = Math.max(1, Math.floor(chunk.level) || 1);
    counters.length = Math.min(counters.length, depth);
    counters[depth - 1] = (counters[depth - 1] ?? 0) + 1;
    const parts: string[] = [];
    for (let i = 0; i < depth; i++) parts.push(counters[i] === undefined ? "" : String(counters[i]));
    return parts.join(".");
  });
}
