import { useEffect } from "preact/hooks";
import type { OutlineItem } from "./outline";

/** Props of the grid overlay. */
export interface GridOverlayProps {
  tab: "files" | "references";
  files: OutlineItem[];
  references: OutlineItem[];
  detail: string | null;
  search: string;
  sortKey: "Name" | "Size" | "Type";
  selected: ReadonlySet<string>;
  onTab: (tab: "files" | "references") => void;
  onDetail: (id: string | null) => void;
  onSearch: (text: string) => void;
  onSort: (key: "Name" | "Size" | "Type") => void;
  onClose: () => void;
}

/** The full-width view of project files and references as cards, with a detail pane. */
export function GridOverlay(props: GridOverlayProps) {
  const { detail, onDetail, onClose } = props;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (detail !== null) onDetail(null);
      else onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [detail, onDetail, onClose]);
  const items = props.tab === "files" ? props.files : props.references;
  const shown = detail !== null ? items.find((i) => i.id === detail) : undefined;
  const minWidth = props.tab === "files" ? (detail !== null ? 140 : 180) : detail !== null ? 220 : 260;
  return (
    <div class="ed-grid-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div class="ed-grid-card" role="dialog" aria-label="Grid view">
        <div class="ed-grid-head">
          {(["files", "references"] as const).map((tab) => (
            <button type="button" role="tab" aria-selected={props.tab === tab} class={`ed-tab${props.tab === tab ? " is-active" : ""}`} onClick={() => props.onTab(tab)}>
              {tab === "files" ? "Project Files" : "References"} <span class="ed-outline-count">{tab === "files" ? props.files.length : props.references.length}</span>
            </button>
          ))}
          <span class="ed-grow" />
          <button type="button" class="ed-icon-button" title="Close grid (Esc)" aria-label="Close grid (Esc)" onClick={onClose}>
            ×
          </button>
        </div>
        <div class="ed-grid-tools">
          <input class="ed-search" type="search" placeholder={props.tab === "files" ? "Search files…" : "Search references…"} value={props.search} onInput={(e) => props.onSearch((e.currentTarget as HTMLInputElement).value)} />
          <select value={props.sortKey} onChange={(e) => props.onSort((e.currentTarget as HTMLSelectElement).value as "Name" | "Size" | "Type")}>
            <option value="Name">Sort: Name</option>
            <option value="Size">Sort: Size</option>
            <option value="Type">Sort: Type</option>
          </select>
        </div>
        <div class="ed-grid-body">
          {items.length === 0 ? (
            <div class="ed-grid-empty">{props.tab === "files" ? "No project files yet" : "No references yet"}</div>
          ) : (
            <div class="ed-grid" style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${minWidth}px, 1fr))` }}>
              {items.map((item) => (
                <button type="button" class={`ed-grid-item${props.selected.has(item.id) || detail === item.id ? " is-selected" : ""}`} onClick={() => onDetail(item.id)}>
                  <span class="ed-row-name">{item.name}</span>
                  {item.meta ? <span class="ed-row-meta">{item.meta}</span> : null}
                  {item.tldr ? <span class="ed-grid-tldr">{item.tldr}</span> : null}
                </button>
              ))}
            </div>
          )}
          {detail !== null ? (
            <div class="ed-grid-detail">
              <div class="ed-grid-detail-head">
                <strong>{props.tab === "files" ? "File details" : "Reference details"}</strong>
                <span class="ed-grow" />
                <button type="button" class="ed-link-button" onClick={() => onDetail(null)}>
                  Close detail (Esc)
                </button>
                <button type="button" class="ed-icon-button" aria-label="Close detail" onClick={() => onDetail(null)}>
                  ×
                </button>
              </div>
              {shown ? (
                <div class="ed-grid-detail-body">
                  <div>{shown.name}</div>
                  {shown.meta ? <div class="ed-row-meta">{shown.meta}</div> : null}
                  {shown.tldr ? <p>{shown.tldr}</p> : null}
                </div>
              ) : (
                <div class="ed-grid-empty">{props.tab === "files" ? "Item not found" : "Reference not found"}</div>
              )}
            </div>
          ) : null}
        </div>
        <div class="ed-grid-foot">
          <button type="button" class="ed-link-button" onClick={onClose}>
            Back to sidebar
          </button>
        </div>
      </div>
    </div>
  );
}
