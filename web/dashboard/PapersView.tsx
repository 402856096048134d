import { PenLoader } from "../lib/PenLoader";
import type { PaperSummary } from "../lib/records";
import { PaperCard } from "./PaperCard";
import { filterLabel, noMatchText, STATUS_FILTERS, visiblePapers, type StatusFilter } from "./papers";

interface PapersViewProps {
  papers: PaperSummary[];
  filter: StatusFilter;
  onFilter: (filter: StatusFilter) => void;
  search: string;
  loading: boolean;
  loadError: string;
  creating: boolean;
  onRetry: () => void;
  onCreate: () => void;
  onDelete: (paper: PaperSummary) => void;
}

/** The papers view: filter pills, then the loader, the error, the empty state or the card grid. */
export function PapersView(props: PapersViewProps) {
  const { papers, filter, search, loading, loadError, creating } = props;
  const visible = visiblePapers(papers, filter, search);
  let body;
  if (loading) {
    body = <PenLoader caption="Loading papers..." />;
  } else if (loadError) {
    body = (
      <div class="dash-error">
        <p class="dash-error-text">{loadError}</p>
        <button type="button" class="q-button q-button-ghost" onClick={props.onRetry}>
          Retry
        </button>
      </div>
    );
  } else if (papers.length === 0) {
    body = (
      <div class="dash-empty">
        <h2>No papers yet</h2>
        <p>Start your first paper — Quorix will take it from research to ready-to-submit draft.</p>
        <button type="button" class="q-button q-button-primary" disabled={creating} onClick={props.onCreate}>
          {creating ? <PenLoader caption="Creating..." /> : "Create your first paper"}
        </button>
      </div>
    );
  } else {
    body = (
      <div class="dash-grid">
        {visible.length === 0 ? <p class="dash-no-match">{noMatchText(filter, search)}</p> : null}
        {visible.map((paper) => (
          <PaperCard key={paper.id} paper={paper} onDelete={props.onDelete} />
        ))}
        <button type="button" class="dash-new-tile" disabled={creating} onClick={props.onCreate}>
          {creating ? (
            <PenLoader caption="Creating..." />
          ) : (
            <>
              <span class="dash-new-plus" aria-hidden="true">
                +
              </span>
              <span>New Paper</span>
            </>
          )}
        </button>
      </div>
    );
  }
  return (
    <section class="dash-view">
      <div class="dash-view-top">
        <h1 class="dash-heading">My Papers</h1>
        <div class="dash-pills" role="group" aria-label="Status filter">
          {STATUS_FILTERS.map((key) => (
            <button
              key={key}
              type="button"
              class={`dash-pill ${key === filter ? "dash-pill-current" : ""}`}
              aria-pressed={key === filter}
              onClick={() => props.onFilter(key)}
            >
              {filterLabel(key)}
            </button>
          ))}
        </div>
      </div>
      {body}
    </section>
  );
}
