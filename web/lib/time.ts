/** Relative age texts of service timestamps. */

/** Parses a service timestamp as UTC; texts without a trailing "Z" get one appended. */
export function parseServiceTime(timestamp: string): number {
  return Date.parse(timestamp.endsWith("Z") ? timestamp : `${timestamp}Z`);
}

function unit(count: number, name: string): string {
  return `${count} ${name}${count > 1 ? "s" : ""} ago`;
}

/** "just now", "{n} min ago", then hours, days and weeks (no larger unit). */
export function formatTimeAgo(timestamp: string, now: number = Date.now()): string {
  const minutes = Math.floor((now - parseServiceTime(timestamp)) / 60000);
  // An unparseable time gives NaN; show it as fresh rather than "NaN weeks ago".
  if (!(minutes >= 1)) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return unit(hours, "hour");
  const days = Math.floor(hours / 24);
  if (days < 7) return unit(days, "day");
  return unit(Math.floor(days / 7), "week");
}
