import { useEffect, useRef } from "preact/hooks";
import { filterSlashItems, type InsertKind } from "./slash";

/** The menu opened by "/" at a line start: filtered insert items under the caret. */
export function SlashMenu(props: { query: string; selected: number; left: number; top: number; onPick: (kind: InsertKind) => void; onClose: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  const { onClose } = props;
  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (menu.current && !menu.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [onClose]);
  const items = filterSlashItems(props.query);
  return (
    <div ref={menu} class="ed-slash-menu" role="listbox" style={{ left: `${props.left}px`, top: `${props.top}px` }}>
      <div class="ed-slash-head">{props.query === "" ? "Type to filter…" : `/ ${props.query}`}</div>
      {items.map((item, i) => (
        <button
          type="button"
          role="option"
          aria-selected={i === props.selected}
          class={`ed-slash-item${i === props.selected ? " is-selected" : ""}`}
          // Keeps the caret in the text so the "/" can still be found when the item is picked.
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => props.onPick(item.kind)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
