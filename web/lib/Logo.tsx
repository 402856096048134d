import { useRef } from "preact/hooks";
import "./shared.css";

/** The four outlines the mark morphs through; each has the same commands so they interpolate. */
export const LOGO_SHAPES = [
  "M50,5 C75,5 95,25 95,50 C95,75 75,95 50,95 C25,95 5,75 5,50 C5,25 25,5 50,5 Z",
  "M52,4 C80,8 96,28 93,52 C90,78 72,96 48,94 C22,92 4,72 7,48 C10,22 28,2 52,4 Z",
  "M48,6 C74,2 97,22 94,48 C92,76 76,93 51,96 C24,98 6,78 4,52 C3,26 24,9 48,6 Z",
  "M50,3 C78,6 94,24 96,50 C97,74 78,97 50,95 C26,94 3,77 5,50 C6,24 24,2 50,3 Z",
] as const;

let nextGradient = 0;

/** The animated mark: a gradient blob that morphs in an 8-second loop, with a white Q. */
export function Logo({ size = 28, href = "/", clickable = true }: { size?: number; href?: string; clickable?: boolean }) {
  const gradientId = useRef(`q-logo-gradient-${++nextGradient}`).current;
  const mark = (
    <svg class="q-logo" width={size} height={size} viewBox="0 0 100 100" role="img" aria-label="Quorix">
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0%" stop-color="#D4723C" />
          <stop offset="100%" stop-color="#8B5E34" />
        </linearGradient>
      </defs>
      <path d={LOGO_SHAPES[0]} fill={`url(#${gradientId})`}>
        <animate
          attributeName="d"
          dur="8s"
          repeatCount="indefinite"
          calcMode="spline"
          keySplines="0.45 0 0.55 1;0.45 0 0.55 1;0.45 0 0.55 1;0.45 0 0.55 1"
          values={[...LOGO_SHAPES, LOGO_SHAPES[0]].join(";")}
        />
      </path>
      <text
        x="50"
        y="53"
        text-anchor="middle"
        dominant-baseline="middle"
        fill="#ffffff"
        font-size="54"
        font-weight="700"
        font-family="var(--font-serif)"
      >
        Q
      </text>
    </svg>
  );
  if (!clickable) return <span class="q-logo-wrap">{mark}</span>;
  return (
    <a class="q-logo-wrap" href={href} aria-label="Quorix home">
      {mark}
    </a>
  );
}
