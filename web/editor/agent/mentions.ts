/** The @-mention rules of the composer, apart from the DOM. */

export interface MentionMatch {
  /** Index of the "@" in the text. */
  at: number;
  query: string;
}

/** The mention being typed before the caret, or null when the picker should be closed. */
export function mentionAtCaret(text: string, caret: number): MentionMatch | null {
  for (let i = caret - 1; i >= 0; i--) {
    const ch = text[i];
    if (ch === "@") {
      if (i === 0 || /\s/.test(text[i - 1])) return { at: i, query: text.slice(i + 1, caret) };
      return null;
    }
    if (/\s/.test(ch)) return null;
  }
  return null;
}

/** Project files whose names contain the query, ignoring case; at most eight. */
export function mentionCandidates<T extends { name: string }>(files: readonly T[], query: string): T[] {
  const q = query.toLowerCase();
  return files.filter((f) => f.name.toLowerCase().includes(q)).slice(0, 8);
}

/** Replaces "@query" with "@name " and answers the new text and caret. */
export function applyMention(text: string, caret: number, match: MentionMatch, name: string) {
  const insert = `@${name} `;
  return { text: text.slice(0, match.at) + insert + text.slice(caret), caret: match.at + insert.length };
}

/** Switches an option of a multiple choice; the list keeps the order of last switching on. */
export function toggleChoice(chosen: readonly string[], id: string): string[] {
  return chosen.includes(id) ? chosen.filter((c) => c !== id) : [...chosen, id];
}
