// The authors line: one editable line split into names.

/** Splits the typed authors line at commas and semicolons (ASCII or full-width); empty pieces are dropped. */
export function splitAuthors(line: string): string[] {
  return line
    .trim()
    .split(/[,，;；]\s*/)
    .map((name) => name.trim())
    .filter((name) => name !== "");
}

/** True when two author lists differ, compared as their names joined by "|". */
export function authorsDiffer(a: readonly string[], b: readonly string[]): boolean {
  return a.join("|") !== b.join("|");
}
