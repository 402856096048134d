import { memo } from "preact/compat";
import { useRef } from "preact/hooks";
import { BlockView } from "./BlockView";
import type { CitationIndex } from "./citations";
import { ChunkHeading } from "./ChunkHeading";
import { ChunkText } from "./ChunkText";
import type { Block, DraftChunk, PlacedFigure } from "./model";
import { chunkText } from "./model";
import { PlacedFigureView } from "./PlacedFigureView";
import type { RevealQueue } from "./revealqueue";
import type { InsertKind } from "./slash";
import { useRevealText } from "./useRevealText";

/** Callbacks shared by every chunk on screen; one stable object per list. */
export interface ChunkActions {
  register: (id: string, el: HTMLElement | null) => void;
  activate: (id: string) => void;
  finishReveal: (id: string) => void;
  saveContent: (id: string, text: string) => void;
  saveHeading: (id: string, heading: string) => void;
  slashPick: (id: string, kind: InsertKind) => void;
  citationClick: (refId: string) => void;
  contextMenu: (id: string, x: number, y: number) => void;
  gripDown: (rootId: string) => void;
  gripUp: () => void;
}

/** Props of one chunk. */
export interface ChunkViewProps {
  chunk: DraftChunk;
  number: string;
  blocks: readonly Block[];
  figures: readonly PlacedFigure[];
  active: boolean;
  working: boolean;
  reveals: RevealQueue;
  citations: CitationIndex;
  isGroupRoot: boolean;
  actions: ChunkActions;
}

/** One draft chunk: heading with its number, text, blocks and placed figures. */
export const ChunkView = memo(function ChunkView(props: ChunkViewProps) {
  const { chunk, actions } = props;
  const area = useRef<HTMLDivElement | null>(null);
  const revealText = useRevealText(props.reveals, chunk.id);
  const revealing = revealText !== undefined;
  const classes = ["ed-chunk"];
  if (props.active) classes.push("is-active");
  if (props.working) classes.push("is-working");
  if (chunk.isNew) classes.push("is-new");
  if (chunk.isEdited) classes.push("is-edited");
  if (chunk.isRemoving) classes.push("is-removing");
  if (revealing) classes.push("is-revealing");
  const highlight = chunk.editedAt !== undefined && !props.working && !chunk.isRemoving;
  return (
    <section
      id={`section-${chunk.id}`}
      ref={(el) => actions.register(chunk.id, el)}
      class={classes.join(" ")}
      data-level={chunk.level}
      onClick={() => actions.activate(chunk.id)}
      onMouseDown={() => {
        if (revealing) actions.finishReveal(chunk.id);
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        actions.contextMenu(chunk.id, e.clientX, e.clientY);
      }}
    >
      {highlight ? <span key={chunk.editedAt} class="ed-chunk-highlight" aria-hidden="true" /> : null}
      {props.isGroupRoot ? (
        <button
          type="button"
          class="ed-grip"
          title="Drag to reorder"
          aria-label="Drag to reorder"
          onMouseDown={(e) => {
            e.stopPropagation();
            actions.gripDown(chunk.id);
          }}
          onMouseUp={actions.gripUp}
          onMouseLeave={(e) => {
            // With the button still held the pointer is leaving to start the drag itself.
            if (e.buttons === 0) actions.gripUp();
          }}
        >
          ⋮⋮
        </button>
      ) : null}
      {props.working ? <span class="ed-working-mark">Quorix is working here</span> : null}
      <ChunkHeading chunkId={chunk.id} heading={chunk.heading} level={chunk.level} number={props.number} onSave={actions.saveHeading} />
      <ChunkText
        chunkId={chunk.id}
        text={chunkText(chunk)}
        citations={props.citations}
        revealText={revealText}
        onSave={actions.saveContent}
        onSlashPick={actions.slashPick}
        onCitationClick={actions.citationClick}
        registerArea={(el) => (area.current = el)}
      />
      {props.blocks.map((b) => (
        <BlockView key={b.id} block={b} />
      ))}
      {props.figures.map((f) => (
        <PlacedFigureView key={f.id} figure={f} />
      ))}
      {(props.blocks.length > 0 || props.figures.length > 0) && !revealing ? (
        <button
          type="button"
          class="ed-continue"
          onClick={() => {
            const el = area.current;
            if (!el) return;
            el.focus();
            const range = document.createRange();
            range.selectNodeContents(el);
            range.collapse(false);
            const sel = document.getSelection();
            sel?.removeAllRanges();
            sel?.addRange(range);
          }}
        >
          Click to continue writing…
        </button>
      ) : null}
    </section>
  );
});
