import { useEffect, useRef, useState } from "preact/hooks";
import { DevTraceLog, TRACE_KINDS, formatTraceTime, hasTraceData, paddedKindLabel, traceDataFull, traceDataPreview, type TraceLog } from "./devTraceLog";
import { PILL_STORAGE_KEY, draggedPosition, isDrag, readPillPosition } from "./pillPosition";

export const DEV_PANEL_WIDTH = 380;

/** The debug trace: a draggable pill that opens a panel of the page's trace log. */
export function DevPanel({ log = DevTraceLog, onOpenChange }: { log?: TraceLog; onOpenChange?: (open: boolean) => void }) {
  const [open, setOpen] = useState(false);
  const [, setVersion] = useState(0);
  const [expanded, setExpanded] = useState<number | null>(null);
  const [pos, setPos] = useState(() => readPillPosition(localStorage.getItem(PILL_STORAGE_KEY)));
  const press = useRef<{ x: number; y: number; start: typeof pos; dragged: boolean } | null>(null);
  const bodyRef = useRef<HTMLDivElement>(null);

  useEffect(() => log.watch(() => setVersion((v) => v + 1)), [log]);
  useEffect(() => {
    onOpenChange?.(open);
    // The page header gives way to the open panel.
    document.body.classList.toggle("qa-dev-open", open);
    return () => document.body.classList.remove("qa-dev-open");
  }, [open, onOpenChange]);

  // Keyed on the newest id rather than the count, which stops changing once the log is full.
  const all = log.entries();
  const newest = all.length ? all[all.length - 1].id : 0;
  useEffect(() => {
    if (open && bodyRef.current) bodyRef.current.scrollTop = bodyRef.current.scrollHeight;
  }, [newest, open]);

  if (!open) {
    return (
      <button
        type="button"
        class="qa-dev-pill"
        title="Drag to move · click to open"
        style={{ top: pos.top, right: pos.right }}
        onPointerDown={(e) => {
          (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
          press.current = { x: e.clientX, y: e.clientY, start: pos, dragged: false };
        }}
        onPointerMove={(e) => {
          const p = press.current;
          if (!p) return;
          const dx = e.clientX - p.x;
          const dy = e.clientY - p.y;
          if (!p.dragged && !isDrag(dx, dy)) return;
          p.dragged = true;
          setPos(draggedPosition(p.start, dx, dy, window.innerWidth, window.innerHeight));
        }}
        onPointerUp={(e) => {
          const p = press.current;
          press.current = null;
          if (!p) return;
          if (p.dragged) {
            const final = draggedPosition(p.start, e.clientX - p.x, e.clientY - p.y, window.innerWidth, window.innerHeight);
            setPos(final);
            localStorage.setItem(PILL_STORAGE_KEY, JSON.stringify(final));
          } else {
            setOpen(true);
          }
        }}
      >
        DEV ▸
      </button>
    );
  }

  const entries = log.entries();
  return (
    <div class="qa-dev-panel" style={{ width: DEV_PANEL_WIDTH }} data-testid="dev-panel">
      <div class="qa-dev-head">
        <span class="qa-dot qa-dot-done qa-pulse" />
        <span>DEV · agent trace</span>
        <span class="qa-muted">{entries.length}</span>
        <span class="qa-spacer" />
        <button type="button" class="qa-link" title="Clear" onClick={() => log.clear()}>
          clear
        </button>
        <button type="button" class="qa-link" title="Collapse" onClick={() => setOpen(false)}>
          ▸
        </button>
      </div>
      <div class="qa-dev-body" ref={bodyRef}>
        {entries.length === 0 && <div class="qa-muted qa-dev-empty">No events yet. Try the mic.</div>}
        {entries.map((entry) => {
          const withData = hasTraceData(entry.data);
          const isOpen = expanded === entry.id;
          return (
            <div
              class={`qa-dev-row${withData ? " qa-dev-row-data" : ""}`}
              key={entry.id}
              onClick={() => withData && setExpanded(isOpen ? null : entry.id)}
            >
              <span class="qa-dot" style={{ background: TRACE_KINDS[entry.kind].color }} />
              <span class="qa-dev-time">{formatTraceTime(entry.ts)}</span>
              <span class="qa-dev-kind">{paddedKindLabel(entry.kind)}</span>
              <span class="qa-dev-label">{entry.label}</span>
              {withData && <pre class="qa-dev-data">{isOpen ? traceDataFull(entry.data) : traceDataPreview(entry.data)}</pre>}
            </div>
          );
        })}
      </div>
    </div>
  );
}
