/** Short texts the thread panel shows: token counts, sizes, times and the context meter. */

export const CONTEXT_LIMIT = 256000;

/** Token count as the context meter writes it: 512, 7.5k, 192k. */
export function formatTokens(n: number): string {
  if (n < 1000) return String(n);
  if (n < 10000) return `${(n / 1000).toFixed(1)}k`;
  return `${Math.round(n / 1000)}k`;
}

export interface ContextMeterView {
  fraction: number;
  percent: number;
  color: "danger" | "warning" | "accent";
  centre: string;
  fontSize: number;
  ariaLabel: string;
  tooltip: [string, string];
  hasData: boolean;
}

/** What the context ring shows for the latest model call's usage. */
export function contextMeter(promptTokens: number | null): ContextMeterView {
  const hasData = promptTokens !== null;
  const fraction = hasData ? Math.min(1, Math.max(0, promptTokens / CONTEXT_LIMIT)) : 0;
  const percent = Math.round(fraction * 100);
  return {
    fraction,
    percent,
    color: fraction >= 0.85 ? "danger" : fraction >= 0.6 ? "warning" : "accent",
    centre: hasData ? String(percent) : "–",
    fontSize: percent === 100 ? 7 : 8,
    ariaLabel: `Context ${percent}% used`,
    tooltip: [
      hasData ? `${formatTokens(promptTokens)} / ${formatTokens(CONTEXT_LIMIT)}` : "No data yet",
      `Context window · ${percent}%`,
    ],
    hasData,
  };
}

/** Memory size in characters: 0, 512B, 2.5KB. */
export function formatSize(length: number): string {
  if (length === 0) return "0";
  if (length < 1024) return `${length}B`;
  return `${(length / 1024).toFixed(1)}KB`;
}

/** Elapsed run time: 42s, 2m 5s. */
export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}

/** Parses a timestamp, reading one without a zone as UTC; NaN when unreadable. */
export function parseTimestamp(at: string): number {
  if (typeof at !== "string" || at.trim() === "") return NaN;
  const hasZone = /(Z|[+-]\d\d:?\d\d)$/i.test(at.trim());
  const isDateTime = /\d{4}-\d\d-\d\d[T ]\d/.test(at);
  return Date.parse(isDateTime && !hasZone ? at.trim() + "Z" : at);
}

const two = (n: number) => String(n).padStart(2, "0");

/** Relative age of a turn: just now, 5m ago, 3h ago, 14:05, 3/7. */
export function relativeTime(at: string, now: number = Date.now()): string {
  const t = parseTimestamp(at);
  if (Number.isNaN(t)) return "";
  const diff = now - t;
  if (diff < 60_000) return "just now";
  if (diff < 3_600_000) return `${Math.floor(diff / 60_000)}m ago`;
  const then = new Date(t);
  const today = new Date(now);
  const sameDay =
    then.getFullYear() === today.getFullYear() && then.getMonth() === today.getMonth() && then.getDate() === today.getDate();
  if (sameDay && diff < 12 * 3_600_000) return `${Math.floor(diff / 3_600_000)}h ago`;
  if (sameDay) return `${two(then.getHours())}:${two(then.getMinutes())}`;
  return `${then.getMonth() + 1}/${then.getDate()}`;
}

/** Hours and minutes of a plan snapshot time; empty when unreadable. */
export function clockTime(at: string): string {
  const t = parseTimestamp(at);
  if (Number.isNaN(t)) return "";
  const d = new Date(t);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** "Thinking · {n}s" seconds: elapsedMs/1000 rounded, at least 1. */
export function heartbeatSeconds(elapsedMs: number): number {
  return Math.max(1, Math.round(elapsedMs / 1000));
}

/** Header status text of the thread panel. */
export function headerStatus(status: string, historyLength: number): string {
  if (status === "idle") return historyLength === 0 ? "idle" : `${historyLength} ${historyLength === 1 ? "turn" : "turns"}`;
  if (status === "running") return "thinking…";
  return status;
}
