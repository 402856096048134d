// Outline rows for the project files and references groups, and their ordering.
import type { Reference } from "./model";
import type { OutlineItem } from "./outline";

/** A project file as the outline needs it. */
export interface FileEntry {
  name: string;
  size?: number;
  type?: string;
}

/** Reads the service's file list into entries, dropping anything without a name. */
export function fileEntries(projectFiles: readonly unknown[]): FileEntry[] {
  return projectFiles
    .filter((f): f is Record<string, unknown> => typeof f === "object" && f !== null && typeof (f as { name?: unknown }).name === "string")
    .map((f) => ({ name: f.name as string, size: typeof f.size === "number" ? f.size : undefined, type: typeof f.type === "string" ? f.type : undefined }));
}

function extension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

/** File rows filtered by the search text and ordered by the sort key. */
export function fileRows(files: readonly FileEntry[], search: string, sortKey: "Name" | "Size" | "Type"): OutlineItem[] {
  const q = search.toLowerCase();
  const list = files.filter((f) => q === "" || f.name.toLowerCase().includes(q));
  list.sort((a, b) => {
    if (sortKey === "Size") return (b.size ?? 0) - (a.size ?? 0) || a.name.localeCompare(b.name);
    if (sortKey === "Type") return extension(a.name).localeCompare(extension(b.name)) || a.name.localeCompare(b.name);
    return a.name.localeCompare(b.name);
  });
  return list.map((f) => ({ id: `file-${f.name}`, name: f.name, kind: "file", level: 1, meta: f.size !== undefined ? sizeText(f.size) : undefined }));
}

/** A short size text: bytes, KB or MB. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

/** Reference rows in list order, filtered by the search text over number, title and authors. */
export function referenceRows(refs: readonly Reference[], search: string): OutlineItem[] {
  const q = search.toLowerCase();
  return refs
    .map((r) => ({ id: `ref-${r.id}`, name: `[${r.num}] ${r.title}`, kind: "ref" as const, level: 1, refId: r.id, meta: String(r.year), tldr: r.tldr, badge: r.verified ? "verified" : undefined, authors: r.authors }))
    .filter((r) => q === "" || r.name.toLowerCase().includes(q) || r.authors.toLowerCase().includes(q))
    .map(({ authors: _authors, ...row }) => row);
}
