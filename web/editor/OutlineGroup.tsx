import type { ComponentChildren } from "preact";

/** One foldable group of the outline with its title and item count. */
export function OutlineGroup({ title, count, collapsed, onToggle, children }: { title: string; count: number; collapsed: boolean; onToggle: () => void; children?: ComponentChildren }) {
  return (
    <div class="ed-outline-group" data-group={title}>
      <button type="button" class="ed-outline-head" aria-expanded={!collapsed} onClick={onToggle}>
        <span class={`ed-fold${collapsed ? "" : " is-open"}`} aria-hidden="true">
          ▸
        </span>
        <span class="ed-outline-title">{title}</span>
        <span class="ed-outline-count">{count}</span>
      </button>
      {collapsed ? null : count === 0 ? <div class="ed-outline-empty">empty</div> : children}
    </div>
  );
}
