import { memo } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import type { InsertKind } from "./slash";

const structure: [InsertKind, string, string][] = [
  ["section", "Section", "H1"],
  ["subsection", "Subsection", "H2"],
];
const content: [InsertKind, string][] = [
  ["figure", "Figure"],
  ["table", "Table"],
  ["equation", "Equation"],
];

/** A thin line between groups whose "+" opens a menu of sections and blocks to insert there. */
export const InsertionPoint = memo(function InsertionPoint({ position, onInsert, dropMark }: { position: number; onInsert: (position: number, kind: InsertKind) => void; dropMark?: boolean }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);
  const pick = (kind: InsertKind) => {
    setOpen(false);
    onInsert(position, kind);
  };
  return (
    <div ref={box} class={`ed-insert${open ? " is-open" : ""}${dropMark ? " is-drop" : ""}`} data-insert-position={position}>
      <span class="ed-insert-line" />
      <button type="button" class="ed-insert-plus" title="Insert here" aria-label="Insert here" onClick={() => setOpen(!open)}>
        +
      </button>
      {open ? (
        <div class="ed-insert-menu" role="menu">
          <div class="ed-menu-heading">Structure</div>
          {structure.map(([kind, label, mark]) => (
            <button type="button" role="menuitem" class="ed-menu-item" onClick={() => pick(kind)}>
              <span>{label}</span>
              <span class="ed-menu-mark">{mark}</span>
            </button>
          ))}
          <div class="ed-menu-heading">Content</div>
          {content.map(([kind, label]) => (
            <button type="button" role="menuitem" class="ed-menu-item" onClick={() => pick(kind)}>
              {label}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
});
