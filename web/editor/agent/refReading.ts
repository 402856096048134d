import type { RefFetchEvent } from "./types";

export interface RefReadingEntry {
  refId: string;
  title: string;
  status: "fetching" | "done" | "failed";
  source?: string;
  tldrPreview?: string;
  keyClaimCount?: number;
  error?: string;
}

export interface RefReadingView {
  shown: RefReadingEntry[];
  failed: RefReadingEntry[];
  fetching: boolean;
  dot: "fetching" | "failed" | "done";
  heading: string;
  counts: string;
}

const SHOWN_LIMIT = 6;

/** Folds the editor's reference-reading events into the card's entries and header texts. */
export function refReadingView(events: readonly RefFetchEvent[]): RefReadingView {
  const byRef = new Map<string, RefReadingEntry>();
  for (const ev of events) {
    let entry = byRef.get(ev.refId);
    if (!entry) {
      entry = { refId: ev.refId, title: "(unknown)", status: "fetching" };
      byRef.set(ev.refId, entry);
    }
    if (ev.type === "ref_fetch.start") {
      entry.title = ev.refTitle ?? entry.title;
      entry.status = "fetching";
    } else if (ev.type === "ref_fetch.done") {
      entry.status = "done";
      entry.source = ev.source;
      entry.tldrPreview = ev.tldrPreview;
      entry.keyClaimCount = ev.keyClaimCount;
    } else {
      entry.status = "failed";
      entry.error = ev.error;
    }
  }
  const newestFirst = [...byRef.values()].reverse();
  const shown = newestFirst.filter((e) => e.status !== "failed").slice(0, SHOWN_LIMIT);
  const failed = newestFirst.filter((e) => e.status === "failed");
  const n = shown.filter((e) => e.status === "fetching").length;
  const m = shown.filter((e) => e.status === "done").length;
  const k = failed.length;
  const parts: string[] = [];
  if (n > 0) parts.push(`${n} fetching`);
  parts.push(`${m} done`);
  if (k > 0) parts.push(`${k} failed`);
  return {
    shown,
    failed,
    fetching: n > 0,
    dot: n > 0 ? "fetching" : k > 0 ? "failed" : "done",
    heading: n > 0 ? "Reading refs" : "Refs read",
    counts: parts.join(" · "),
  };
}

/** "n key claim(s)" under a read reference; null when there are none. */
export function keyClaimText(count: number | undefined): string | null {
  if (typeof count !== "number" || count <= 0) return null;
  return `${count} key claim${count === 1 ? "" : "s"}`;
}

/** The line of the skipped-references box. */
export function skippedText(count: number): string {
  return `${count} ${count === 1 ? "reference" : "references"} couldn't be read`;
}

let refEventSerial = 0;

/** Builds one reference-reading event the way the editor records it. */
export function makeRefFetchEvent(
  type: RefFetchEvent["type"],
  refId: string,
  extra: Partial<Pick<RefFetchEvent, "refTitle" | "source" | "tldrPreview" | "keyClaimCount" | "error">>,
  now: Date = new Date(),
): RefFetchEvent {
  const prefix = type === "ref_fetch.start" ? "rfs-" : type === "ref_fetch.done" ? "rfd-" : "rff-";
  refEventSerial++;
  return {
    type,
    refId,
    ...extra,
    id: `${prefix}${now.getTime()}-${Math.floor(Math.random() * 1e9)}${refEventSerial}`,
    runId: "",
    timestamp: now.toISOString(),
  };
}
