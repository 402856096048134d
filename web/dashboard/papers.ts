/** Rules of the papers view: which papers show, their progress, badges and the storage estimate. */
import type { PaperSummary } from "../lib/records";

export type StatusFilter = "all" | "draft" | "complete" | "review";
export const STATUS_FILTERS: readonly StatusFilter[] = ["all", "draft", "complete", "review"];

/** The filter key with its first letter in upper case: "All", "Draft", ... */
export function filterLabel(filter: StatusFilter): string {
  return filter.charAt(0).toUpperCase() + filter.slice(1);
}

/**
 * The papers to show, in the service's order: status filter first, then a case-insensitive
 * title match of the search text as typed (not trimmed).
 */
export function visiblePapers(papers: readonly PaperSummary[], filter: StatusFilter, search: string): PaperSummary[] {
  const needle = search.toLowerCase();
  return papers.filter(
    (paper) =>
      (filter === "all" || paper.status === filter) &&
      (search === "" || String(paper.title ?? "").toLowerCase().includes(needle)),
  );
}

/** The line shown when papers exist but none is visible. */
export function noMatchText(filter: StatusFilter, search: string): string {
  return search !== "" ? `No papers matching "${search}"` : `No ${filter.toLowerCase()} papers found.`;
}

/** Words a paper is taken to need; drafts stop at 95 % short of the "complete" status. */
export const TARGET_WORDS = 5000;

/** Progress percent of a card. */
export function progressPercent(status: string, wordCount: number | undefined): number {
  if (status === "complete") return 100;
  const words = wordCount ?? 0;
  if (!(words > 0)) return 0;
  return Math.min(95, Math.round((words / TARGET_WORDS) * 100));
}

/** Text and background colour of a status badge. */
export function badgeColors(status: string): { color: string; background: string } {
  if (status === "draft") return { color: "#c4940a", background: "rgba(196,148,10,0.1)" };
  if (status === "complete") return { color: "#5b9a6f", background: "rgba(91,154,111,0.1)" };
  return { color: "#4A7FC4", background: "rgba(74,127,196,0.1)" };
}

/** The storage estimate of the Account card: bar width in per cent and its text. */
export function storageEstimate(papers: readonly Pick<PaperSummary, "word_count">[]): { percent: number; text: string } {
  const bytes = papers.reduce((sum, paper) => sum + 6 * (Number.isFinite(paper.word_count) ? (paper.word_count as number) : 0), 0);
  const megabytes = bytes / 1048576;
  const percent = Math.min(100, (megabytes / 1024) * 100);
  if (bytes === 0) return { percent: 0, text: "0 MB / 1 GB (0%)" };
  const size = megabytes < 0.1 && bytes > 0 ? `${(bytes / 1024).toFixed(1)} KB` : `${megabytes.toFixed(1)} MB`;
  return { percent, text: `${size} / 1 GB` };
}
