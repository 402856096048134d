import { rowIndent, type OutlineItem } from "./outline";

/** One row of the outline, indented by level. */
export function OutlineRow({ item, selected, onClick }: { item: OutlineItem; selected: boolean; onClick: (item: OutlineItem, shift: boolean) => void }) {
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
}
