import { Fragment } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { ChunkContextMenu } from "./ChunkContextMenu";
import { ChunkView, type ChunkActions } from "./ChunkView";
import type { CitationIndex } from "./citations";
import { DeleteChunkDialog } from "./DeleteChunkDialog";
import { dropPositionOver, reorderAfterDrop } from "./drop";
import { groupChunks } from "./groups";
import { InsertionPoint } from "./InsertionPoint";
import type { Block, DraftChunk, PlacedFigure } from "./model";
import { displayNumbers } from "./numbering";
import { PlacedFigureView } from "./PlacedFigureView";
import type { RevealQueue } from "./revealqueue";
import type { InsertKind } from "./slash";

/** Props of the chunk list. */
export interface ChunkListProps {
  chunks: DraftChunk[];
  blocks: Block[];
  figures: PlacedFigure[];
  citations: CitationIndex;
  activeId: string | null;
  working: ReadonlySet<string>;
  reveals: RevealQueue;
  onInsert: (position: number, kind: InsertKind) => void;
  onReorder: (orderedIds: string[]) => void;
  onDelete: (chunkId: string) => void;
  /** Chunk callbacks other than menus and dragging, which the list owns. */
  actions: Omit<ChunkActions, "contextMenu" | "gripDown" | "gripUp">;
}

const none: readonly never[] = [];

/** The chunks group by group, with insertion points, whole-group dragging and the delete menu. */
export function ChunkList(props: ChunkListProps) {
  const { chunks } = props;
  const groups = useMemo(() => groupChunks(chunks), [chunks]);
  const numbers = useMemo(() => {
    const list = displayNumbers(chunks);
    return new Map(chunks.map((c, i) => [c.id, list[i]!]));
  }, [chunks]);
  const position = useMemo(() => new Map(chunks.map((c, i) => [c.id, i])), [chunks]);
  const blocksBySection = useMemo(() => {
    const map = new Map<string, Block[]>();
    for (const b of props.blocks) map.set(b.sectionId, [...(map.get(b.sectionId) ?? []), b]);
    return map;
  }, [props.blocks]);
  const figuresBySection = useMemo(() => {
    const map = new Map<string, PlacedFigure[]>();
    for (const f of props.figures) map.set(f.afterSection, [...(map.get(f.afterSection) ?? []), f]);
    return map;
  }, [props.figures]);
  const orphanFigures = props.figures.filter((f) => !position.has(f.afterSection));

  const [pressed, setPressed] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; chunkId: string; heading: string } | null>(null);
  const [confirming, setConfirming] = useState<{ chunkId: string; heading: string } | null>(null);

  useEffect(() => {
    if (pressed === null) return;
    const release = () => setPressed(null);
    window.addEventListener("mouseup", release);
    return () => window.removeEventListener("mouseup", release);
  }, [pressed]);

  const chunksRef = useRef(chunks);
  chunksRef.current = chunks;
  const actions = useMemo<ChunkActions>(
    () => ({
      ...props.actions,
      contextMenu: (chunkId, x, y) => {
        const chunk = chunksRef.current.find((c) => c.id === chunkId);
        if (chunk) setMenu({ x, y, chunkId, heading: chunk.heading });
      },
      gripDown: (rootId) => setPressed(rootId),
      gripUp: () => setPressed(null),
    }),
    [props.actions],
  );

  const endDrag = () => {
    setDragged(null);
    setPressed(null);
    setDropAt(null);
  };

  const onDrop = (e: DragEvent, overIndex: number) => {
    e.preventDefault();
    const from = groups.findIndex((g) => g.rootId === dragged);
    const to = dropAt ?? overIndex;
    endDrag();
    if (from < 0) return;
    const order = reorderAfterDrop(groups, from, to);
    if (order) props.onReorder(order);
  };

  return (
    <div class="ed-chunk-list">
      {groups.map((group, gi) => (
        <Fragment key={group.rootId}>
          <InsertionPoint position={position.get(group.rootId) ?? 0} onInsert={props.onInsert} dropMark={dragged !== null && dropAt === gi} />
          <div
            class={`ed-group${dragged === group.rootId ? " is-dragged" : ""}`}
            draggable={pressed === group.rootId}
            onDragStart={(e) => {
              setDragged(group.rootId);
              e.dataTransfer?.setData("text/plain", group.rootId);
              if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
            }}
            onDragOver={(e) => {
              if (dragged === null) return;
              e.preventDefault();
              const rect = (e.currentTarget as HTMLElement).getBoundingClientRect();
              setDropAt(dropPositionOver(gi, e.clientY, rect.top, rect.height));
            }}
            onDrop={(e) => onDrop(e, gi)}
            onDragEnd={endDrag}
          >
            {group.members.map((chunk) => (
              <ChunkView
                key={chunk.id}
                chunk={chunk}
                number={numbers.get(chunk.id) ?? ""}
                blocks={blocksBySection.get(chunk.id) ?? none}
                figures={figuresBySection.get(chunk.id) ?? none}
                active={props.activeId === chunk.id}
                working={props.working.has(chunk.id)}
                reveals={props.reveals}
                citations={props.citations}
                isGroupRoot={chunk.id === group.rootId}
                actions={actions}
              />
            ))}
          </div>
        </Fragment>
      ))}
      {chunks.length > 0 ? <InsertionPoint position={chunks.length} onInsert={props.onInsert} dropMark={dragged !== null && dropAt === groups.length} /> : null}
      {orphanFigures.map((f) => (
        <PlacedFigureView key={f.id} figure={f} />
      ))}
      {menu ? (
        <ChunkContextMenu
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          onDelete={() => {
            setConfirming({ chunkId: menu.chunkId, heading: menu.heading });
            setMenu(null);
          }}
        />
      ) : null}
      {confirming ? (
        <DeleteChunkDialog
          heading={confirming.heading}
          onCancel={() => setConfirming(null)}
          onConfirm={() => {
            props.onDelete(confirming.chunkId);
            setConfirming(null);
          }}
        />
      ) : null}
    </div>
  );
}
