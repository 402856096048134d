import { useEffect, useRef } from "preact/hooks";
import { LOGO_SHAPES, logoPathAt, onLogoTick } from "./logoMorph";
import "./shared.css";

let nextGradient = 0;

/** The animated mark: a gradient blob whose outline morphs in a loop (8 s unless told), with a white Q. */
export function Logo({ size = 28, href = "/", clickable = true, loopSeconds = 8 }: { size?: number; href?: string; clickable?: boolean; loopSeconds?: number }) {
  const gradientId = useRef(`q-logo-gradient-${++nextGradient}`).current;
  const outline = useRef<SVGPathElement>(null);
  useEffect(() => onLogoTick((now) => outline.current?.setAttribute("d", logoPathAt(now, loopSeconds * 1000))), [loopSeconds]);
  const mark = (
    <svg class="q-logo" width={size} height={size} viewBox="0 0 100 100" role="img" aria-label="Quorix" data-loop-seconds={loopSeconds}>
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0%" stop-color="#D4723C" />
          <stop offset="100%" stop-color="#8B5E34" />
        </linearGradient>
      </defs>
      <path ref={outline} d={LOGO_SHAPES[0]} fill={`url(#${gradientId})`} />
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
