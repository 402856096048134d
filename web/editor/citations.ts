// Citation tokens: `[[ref:ID]]` cites by reference id, `[n]` by citation number.
import type { Reference } from "./model";

/** A piece of section text: plain text or one citation token with what it resolves to. */
export type CitationSegment =
  | { kind: "text"; text: string }
  | { kind: "cite"; raw: string; refId?: string; num?: string; ref: Reference | null };

const lenientToken = /\[\[?ref:([A-Za-z0-9_-]+)\]\]?|\[(\d+)\]/g;
const strictToken = /\[\[ref:([A-Za-z0-9_-]+)\]\]|\[(\d+)\]/g;

/** Lookup tables of one reference list; a shared `num` resolves to the later reference. */
export interface CitationIndex {
  byId: Map<string, Reference>;
  byNum: Map<string, Reference>;
}

/** Builds the lookup used to resolve tokens against a reference list. */
export function indexReferences(references: readonly Reference[]): CitationIndex {
  const byId = new Map<string, Reference>();
  const byNum = new Map<string, Reference>();
  for (const ref of references) {
    byId.set(ref.id, ref);
    byNum.set(String(ref.num), ref);
  }
  return { byId, byNum };
}

/**
 * Cuts text into plain runs and citation tokens. Section text also accepts the id forms with one
 * bracket missing on either side; `strict` keeps to the full form only.
 */
export function splitCitations(text: string, index: CitationIndex, strict = false): CitationSegment[] {
  const pattern = strict ? strictToken : lenientToken;
  pattern.lastIndex = 0;
  const out: CitationSegment[] = [];
  let last = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    if (m.index > last) out.push({ kind: "text", text: text.slice(last, m.index) });
    if (m[1] !== undefined) out.push({ kind: "cite", raw: m[0], refId: m[1], ref: index.byId.get(m[1]) ?? null });
    else out.push({ kind: "cite", raw: m[0], num: m[2], ref: index.byNum.get(String(Number(m[2]))) ?? index.byNum.get(m[2]!) ?? null });
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ kind: "text", text: text.slice(last) });
  return out;
}

/** The text a citation mark shows: the reference's number, "?" for an unknown id, else the number as written. */
export function citationLabel(seg: Extract<CitationSegment, { kind: "cite" }>): string {
  if (seg.ref) return `[${seg.ref.num}]`;
  return seg.refId !== undefined ? "[?]" : `[${seg.num}]`;
}

/** True when the text holds nothing but `[[ref:…]]` tokens and white space. */
export function isOnlyRefTokens(text: string): boolean {
  return text.replace(/\[\[ref:[^\]]*\]\]/g, "").trim() === "";
}
