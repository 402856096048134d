import { useEffect, useState } from "preact/hooks";
import { keyClaimText, refReadingView, skippedText } from "./refReading";
import type { RefFetchEvent } from "./types";

/** The references the agent is reading or has read. */
export function RefReadingCard({ events }: { events: readonly RefFetchEvent[] }) {
  const view = refReadingView(events);
  const [unfolded, setUnfolded] = useState(false);
  const [failedOpen, setFailedOpen] = useState(false);
  // Folds when fetching ends; a click can unfold it again until fetching starts anew.
  useEffect(() => {
    setUnfolded(false);
  }, [view.fetching]);
  if (events.length === 0) return null;
  const expanded = view.fetching || unfolded;
  return (
    <div class="qa-refs">
      <button type="button" class="qa-refs-head" onClick={() => !view.fetching && setUnfolded(!unfolded)} aria-expanded={expanded}>
        <span class={`qa-dot qa-dot-${view.dot}`} />
        <span class="qa-refs-heading">{view.heading}</span>
        <span class="qa-refs-counts">{view.counts}</span>
        <span class="qa-chevron">{expanded ? "▴" : "▾"}</span>
      </button>
      {expanded && (
        <div class="qa-refs-body">
          {view.shown.map((e) => (
            <div class="qa-ref-entry" key={e.refId}>
              <span class={`qa-badge ${e.status === "fetching" ? "qa-badge-blue" : "qa-badge-green"}`}>
                {e.status === "fetching" ? "READING" : e.source ? e.source.toUpperCase() : "OK"}
              </span>
              <div class="qa-ref-text">
                <div class="qa-ref-title">{e.title}</div>
                {e.status === "done" && e.tldrPreview && <div class="qa-ref-tldr">{e.tldrPreview}</div>}
                {keyClaimText(e.keyClaimCount) && <div class="qa-ref-claims">{keyClaimText(e.keyClaimCount)}</div>}
              </div>
            </div>
          ))}
          {view.failed.length > 0 && (
            <div class="qa-ref-failed">
              <button type="button" class="qa-ref-failed-head" onClick={() => setFailedOpen(!failedOpen)}>
                <span class="qa-badge qa-badge-red">SKIPPED</span> {skippedText(view.failed.length)} <span class="qa-chevron">{failedOpen ? "▴" : "▾"}</span>
              </button>
              {failedOpen &&
                view.failed.map((e) => (
                  <div class="qa-ref-failed-row" key={e.refId}>
                    <span class="qa-ref-title">{e.title}</span> <span class="qa-error-text">{e.error}</span>
                  </div>
                ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
