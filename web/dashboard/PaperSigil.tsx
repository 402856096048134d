import { sigilShapes } from "./sigil";

/** A paper's small generated mark; the same inputs always draw the same picture. */
export function PaperSigil({ paperId, title, wordCount, size = 40 }: { paperId: string; title: string; wordCount: number; size?: number }) {
  const { arcs, dots } = sigilShapes(paperId, title, wordCount, size);
  return (
    <svg class="dash-sigil" width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
      {arcs.map((arc, i) => (
        <path key={`a${i}`} d={arc.d} fill="none" stroke={arc.color} stroke-width={arc.width} stroke-linecap="round" />
      ))}
      {dots.map((dot, i) => (
        <circle key={`d${i}`} cx={dot.cx} cy={dot.cy} r={dot.r} fill={dot.color} />
      ))}
    </svg>
  );
}
