import { colors } from "../../lib/theme";
import { contextMeter } from "./texts";
import type { Usage } from "./types";

const RADIUS = 11;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

/** The ring showing how much of the model's context window the latest call used. */
export function ContextMeter({ usage }: { usage: Usage | null }) {
  const m = contextMeter(usage ? usage.promptTokens : null);
  const stroke = m.color === "danger" ? colors.danger : m.color === "warning" ? colors.warning : colors.accent;
  return (
    <span class="qa-meter" role="img" aria-label={m.ariaLabel} title={m.tooltip.join("\n")} data-percent={m.hasData ? m.percent : ""}>
      <svg width="28" height="28" viewBox="0 0 28 28">
        <circle cx="14" cy="14" r={RADIUS} fill="none" stroke="rgba(139,115,85,0.18)" stroke-width="2.5" />
        {m.hasData && (
          <circle
            class="qa-meter-arc"
            cx="14"
            cy="14"
            r={RADIUS}
            fill="none"
            stroke={stroke}
            stroke-width="2.5"
            stroke-linecap="round"
            stroke-dasharray={`${CIRCUMFERENCE * m.fraction} ${CIRCUMFERENCE}`}
            transform="rotate(-90 14 14)"
          />
        )}
        <text
          x="14"
          y="14.5"
          text-anchor="middle"
          dominant-baseline="middle"
          font-size={m.fontSize}
          fill={m.hasData ? colors.text : colors.textMuted}
        >
          {m.centre}
        </text>
      </svg>
    </span>
  );
}
