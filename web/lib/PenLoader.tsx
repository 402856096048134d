import "./shared.css";

/** The loading indicator: a wavy pen stroke drawing itself beside an italic caption. */
export function PenLoader({ caption = "Writing..." }: { caption?: string }) {
  return (
    <div class="q-pen-loader" role="status" aria-live="polite">
      <svg width="56" height="20" viewBox="0 0 56 20" aria-hidden="true">
        <path
          class="q-pen-stroke"
          d="M2,10 C8,2 14,2 20,10 C26,18 32,18 38,10 C44,2 50,2 54,10"
          fill="none"
          stroke="var(--accent)"
          stroke-width="2.5"
          stroke-linecap="round"
        />
      </svg>
      <span class="q-pen-caption">{caption}</span>
    </div>
  );
}
