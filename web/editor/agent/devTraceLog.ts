/** The page-wide debug log of agent, voice and request activity, bounded to 500 entries. */

export type TraceKind = "voice" | "transcript" | "api" | "agent" | "tool" | "error" | "info";

export interface TraceEntry {
  id: number;
  ts: number;
  kind: TraceKind;
  label: string;
  data?: unknown;
}

export const TRACE_LOG_LIMIT = 500;

/** Panel label and dot colour of each entry kind. */
export const TRACE_KINDS: Record<TraceKind, { label: string; color: string }> = {
  voice: { label: "VOICE", color: "#8e5bd4" },
  transcript: { label: "STT", color: "#b99be6" },
  api: { label: "API", color: "#4a6fa5" },
  agent: { label: "AGENT", color: "#5b9a6f" },
  tool: { label: "TOOL", color: "#c4940a" },
  error: { label: "ERR", color: "#c44a2b" },
  info: { label: "INFO", color: "#9a9a9a" },
};

export class TraceLog {
  private items: TraceEntry[] = [];
  private nextId = 1;
  private readonly watchers = new Set<() => void>();

  constructor(private readonly limit = TRACE_LOG_LIMIT, private readonly now: () => number = Date.now) {}

  push(kind: TraceKind, label: string, data?: unknown): void {
    const entry: TraceEntry = { id: this.nextId++, ts: this.now(), kind, label };
    if (data !== undefined) entry.data = data;
    this.items.push(entry);
    if (this.items.length > this.limit) this.items.splice(0, this.items.length - this.limit);
    this.notify();
  }

  /** Empties the log; ids keep rising afterwards. */
  clear(): void {
    this.items = [];
    this.notify();
  }

  /** Calls `watcher` after every change; returns the function that stops it. */
  watch(watcher: () => void): () => void {
    this.watchers.add(watcher);
    return () => {
      this.watchers.delete(watcher);
    };
  }

  entries(): readonly TraceEntry[] {
    return this.items;
  }

  private notify(): void {
    for (const watcher of [...this.watchers]) watcher();
  }
}

export const DevTraceLog = new TraceLog();

/** The kind's panel label padded to five characters so columns line up. */
export function paddedKindLabel(kind: TraceKind): string {
  return TRACE_KINDS[kind].label.padEnd(5, " ");
}

/** Entry time as HH:MM:SS.mmm in local time. */
export function formatTraceTime(ts: number): string {
  const d = new Date(ts);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}

/** Whether an entry shows a data preview: data present, not null, not empty text. */
export function hasTraceData(data: unknown): boolean {
  return data !== undefined && data !== null && data !== "";
}

/** One-line preview of entry data, cut to 240 characters. */
export function traceDataPreview(data: unknown): string {
  const text = typeof data === "string" ? data : safeJson(data);
  return text.length > 240 ? text.slice(0, 240) + "…" : text;
}

/** Full text of entry data for an expanded row. */
export function traceDataFull(data: unknown): string {
  return typeof data === "string" ? data : safeJson(data, 2);
}

function safeJson(value: unknown, indent?: number): string {
  try {
    return JSON.stringify(value, null, indent) ?? String(value);
  } catch {
    return String(value);
  }
}
