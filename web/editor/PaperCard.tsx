import type { ComponentChildren } from "preact";
import { Footer } from "../lib/Footer";
import { PenLoader } from "../lib/PenLoader";
import { EditableLine } from "./EditableLine";

/** The page card: loader, or title, authors, the chunk list, the add buttons and the footer. */
export function PaperCard(props: {
  loading: boolean;
  failed: boolean;
  title: string;
  authors: string[];
  chunkCount: number;
  locked: boolean;
  glowing: boolean;
  onTitle: (text: string) => void;
  onAuthors: (text: string) => void;
  onAddSection: () => void;
  children?: ComponentChildren;
  bibliography?: ComponentChildren;
}) {
  const classes = ["ed-card"];
  if (props.locked) classes.push("is-locked");
  if (props.glowing) classes.push("is-glowing");
  if (props.loading) {
    return (
      <div class={classes.join(" ")}>
        <div class="ed-loading">
          <PenLoader caption="Preparing your paper..." />
          {props.failed ? (
            <button type="button" class="ed-button ed-button-primary" onClick={() => window.location.reload()}>
              Retry
            </button>
          ) : null}
        </div>
      </div>
    );
  }
  return (
    <div class={classes.join(" ")}>
      <EditableLine className="ed-title" label="Paper title" placeholder="Untitled paper" value={props.title} onLeave={props.onTitle} />
      <EditableLine className="ed-authors" label="Authors" placeholder="Authors (comma-separated)" value={props.authors.join(", ")} onLeave={props.onAuthors} />
      {props.chunkCount === 0 ? (
        <div class="ed-empty">
          <button type="button" class="ed-add-first" aria-label="Add first section" onClick={props.onAddSection}>
            +
          </button>
          <p>Tap to add your first section, or speak to let AI draft for you.</p>
        </div>
      ) : null}
      {props.children}
      {props.chunkCount > 0 ? (
        <button type="button" class="ed-add-section" onClick={props.onAddSection}>
          + Add section
        </button>
      ) : null}
      {props.bibliography}
      <Footer compact />
    </div>
  );
}
