import { memo } from "preact/compat";
import { rowIndent, type OutlineItem } from "./outline";

type RowProps = { item: OutlineItem; selected: boolean; onClick: (item: OutlineItem, shift: boolean) => void };

function sameItem(a: OutlineItem, b: OutlineItem): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof OutlineItem)[];
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

/** One row of the outline, indented by level; rows whose item did not change are not drawn again. */
export const OutlineRow = memo(function OutlineRow({ item, selected, onClick }: RowProps) {
  const indent = rowIndent(item.level);
  return (
    <button
      type="button"
      class={`ed-row ed-row-${item.kind}${selected ? " is-selected" : ""}`}
      data-row-id={item.id}
      style={indent ? { paddingLeft: `${indent}px` } : undefined}
      onClick={(e) => onClick(item, e.shiftKey)}
    >
      <span class="ed-row-kind" aria-hidden="true">
        {item.kind === "section" ? "¶" : item.kind === "table" ? "▦" : item.kind === "equation" ? "∑" : item.kind === "file" ? "▤" : item.kind === "ref" ? "❝" : "▣"}
      </span>
      <span class="ed-row-name">{item.name}</span>
      {item.meta ? <span class="ed-row-meta">{item.meta}</span> : null}
    </button>
  );
}, (a: RowProps, b: RowProps) => a.selected === b.selected && a.onClick === b.onClick && sameItem(a.item, b.item));
