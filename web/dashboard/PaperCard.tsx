import { navigate } from "../lib/navigate";
import type { PaperSummary } from "../lib/records";
import { formatTimeAgo } from "../lib/time";
import { PaperSigil } from "./PaperSigil";
import { badgeColors, progressPercent } from "./papers";

/** One paper of the grid; the whole card opens the paper, the delete button only asks to delete. */
export function PaperCard({ paper, onDelete }: { paper: PaperSummary; onDelete: (paper: PaperSummary) => void }) {
  const words = Number.isFinite(paper.word_count) ? (paper.word_count as number) : 0;
  const percent = progressPercent(paper.status, words);
  const badge = badgeColors(paper.status);
  const open = () => navigate(`/editor?id=${paper.id}`);
  return (
    <div
      class="dash-paper"
      role="link"
      tabIndex={0}
      aria-label={paper.title}
      onClick={open}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          open();
        }
      }}
    >
      <span class="dash-badge" style={{ color: badge.color, background: badge.background }}>
        {String(paper.status ?? "").toUpperCase()}
      </span>
      <div class="dash-paper-head">
        <PaperSigil paperId={paper.id} title={paper.title} wordCount={words} size={36} />
        <h3 class="dash-paper-title">{paper.title}</h3>
      </div>
      <div class="dash-paper-meta">{words.toLocaleString()} words</div>
      <div class="dash-paper-meta">Edited {formatTimeAgo(paper.updated_at)}</div>
      <div class="dash-progress" aria-hidden="true">
        <div
          class={`dash-progress-fill ${percent === 100 ? "dash-progress-done" : ""}`}
          style={{ width: `${percent}%` }}
        />
      </div>
      <div class="dash-paper-meta">{percent}% complete</div>
      <div class="dash-paper-foot">
        <span class="dash-continue">Continue Writing</span>
        <button
          type="button"
          class="dash-delete"
          title="Delete paper"
          aria-label="Delete paper"
          onClick={(event) => {
            event.stopPropagation();
            onDelete(paper);
          }}
          onKeyDown={(event) => event.stopPropagation()}
        >
          <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
            <path d="M3 4h10M6 4V2.5h4V4M4.5 4l.7 9.5h5.6l.7-9.5" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" />
          </svg>
        </button>
      </div>
    </div>
  );
}
