/** The geometry of a paper's sigil: arcs and dots drawn from a seeded sequence of draws. */

export const SIGIL_PALETTE = [
  "rgba(212,114,60,0.6)",
  "rgba(139,94,52,0.5)",
  "rgba(91,154,111,0.5)",
  "rgba(196,148,10,0.45)",
  "rgba(74,127,196,0.45)",
  "rgba(156,100,200,0.4)",
] as const;

/** The common 31-multiplier string hash over UTF-16 code units, as a signed 32-bit integer. */
export function sigilSeed(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return h;
}

/** A draw sequence in [0, 1); the remainder keeps the dividend's sign, so a zero seed stays zero. */
export function drawSequence(seed: number): () => number {
  let state = seed;
  return () => {
    state = (16807 * state) % 2147483647;
    return ((state | 0) & 2147483647) / 2147483647;
  };
}

export interface SigilArc {
  d: string;
  color: string;
  width: number;
}
export interface SigilDot {
  cx: number;
  cy: number;
  r: number;
  color: string;
}

function round(value: number): number {
  return Math.round(value * 100) / 100;
}

/** Arcs (3 to 5) and dots (one per 800 words, 1 to 6) of the sigil of a paper. */
export function sigilShapes(paperId: string, title: string, wordCount: number, size = 40): { arcs: SigilArc[]; dots: SigilDot[] } {
  const draw = drawSequence(sigilSeed(paperId + title));
  const c = size / 2;
  const R = size / 2 - 2;
  const point = (radius: number, angle: number) => `${round(c + radius * Math.cos(angle))} ${round(c + radius * Math.sin(angle))}`;
  const arcs: SigilArc[] = [];
  const arcCount = 3 + Math.floor(3 * draw());
  for (let i = 0; i < arcCount; i += 1) {
    const r = R * (0.3 + (i / arcCount) * 0.7);
    const a = draw() * 2 * Math.PI;
    const s = (0.3 + 0.5 * draw()) * 2 * Math.PI;
    const color = SIGIL_PALETTE[Math.floor(draw() * 6)];
    const width = 1.2 + 2 * draw();
    const rr = round(r);
    arcs.push({ d: `M ${point(r, a)} A ${rr} ${rr} 0 ${s > Math.PI ? 1 : 0} 1 ${point(r, a + s)}`, color, width: round(width) });
  }
  const dots: SigilDot[] = [];
  const dotCount = Math.min(6, Math.max(1, Math.floor((Number.isFinite(wordCount) ? wordCount : 0) / 800)));
  for (let i = 0; i < dotCount; i += 1) {
    const angle = draw() * 2 * Math.PI;
    const distance = R * (0.2 + 0.6 * draw());
    const r = 1 + 1.5 * draw();
    const color = SIGIL_PALETTE[Math.floor(draw() * 6)];
    dots.push({ cx: round(c + distance * Math.cos(angle)), cy: round(c + distance * Math.sin(angle)), r: round(r), color });
  }
  return { arcs, dots };
}
