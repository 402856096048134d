import { memo } from "preact/compat";
import { useRef } from "preact/hooks";
import { OutlineGroup } from "./OutlineGroup";
import { OutlineRow } from "./OutlineRow";
import type { OutlineItem } from "./outline";
import { sidePanelAttr } from "./useFollowGuards";

/** The three outline groups as the side panel and the grid show them. */
export interface OutlineGroups {
  chunks: OutlineItem[];
  files: OutlineItem[];
  references: OutlineItem[];
}

/** Props of the side panel. */
export interface SidePanelProps {
  open: boolean;
  width: number;
  groups: OutlineGroups;
  search: string;
  sortKey: "Name" | "Size" | "Type";
  collapsed: ReadonlySet<string>;
  selected: ReadonlySet<string>;
  onSearch: (text: string) => void;
  onSort: (key: "Name" | "Size" | "Type") => void;
  onToggleGroup: (title: string) => void;
  onRowClick: (item: OutlineItem, shift: boolean) => void;
  onOpen: () => void;
  onClose: () => void;
  onGrid: () => void;
  onUpload: (files: FileList) => void;
  onResizeStart: (e: PointerEvent) => void;
}

/** The left panel: project files head, search and sort, and the outline groups. */
export const SidePanel = memo(function SidePanel(props: SidePanelProps) {
  const input = useRef<HTMLInputElement>(null);
  const group = (title: string, items: OutlineItem[]) => (
    <OutlineGroup title={title} count={items.length} collapsed={props.collapsed.has(title)} onToggle={() => props.onToggleGroup(title)}>
      {items.map((item) => (
        <OutlineRow key={item.id} item={item} selected={props.selected.has(item.id)} onClick={props.onRowClick} />
      ))}
    </OutlineGroup>
  );
  return (
    <>
      {!props.open ? (
        <button type="button" class="ed-files-tab" onClick={props.onOpen}>
          Files
        </button>
      ) : null}
      <aside class={`ed-side${props.open ? "" : " is-hidden"}`} style={{ width: `${props.width}px` }} {...{ [sidePanelAttr]: "left" }} aria-hidden={!props.open}>
        <div class="ed-side-head">
          <span class="ed-side-title">Project Files</span>
          <button type="button" class="ed-icon-button" title="Grid view" aria-label="Grid view" onClick={props.onGrid}>
            ▦
          </button>
          <button type="button" class="ed-icon-button" title="Upload files" aria-label="Upload files" onClick={() => input.current?.click()}>
            ⇪
          </button>
          <input
            ref={input}
            type="file"
            multiple
            hidden
            onChange={(e) => {
              const files = (e.currentTarget as HTMLInputElement).files;
              if (files && files.length) props.onUpload(files);
              (e.currentTarget as HTMLInputElement).value = "";
            }}
          />
          <button type="button" class="ed-icon-button" title="Close" aria-label="Close" onClick={props.onClose}>
            ×
          </button>
        </div>
        <div class="ed-side-tools">
          <input class="ed-search" type="search" placeholder="Search files..." value={props.search} onInput={(e) => props.onSearch((e.currentTarget as HTMLInputElement).value)} />
          <label class="ed-sort">
            Sort:
            <select value={props.sortKey} onChange={(e) => props.onSort((e.currentTarget as HTMLSelectElement).value as "Name" | "Size" | "Type")}>
              <option>Name</option>
              <option>Size</option>
              <option>Type</option>
            </select>
          </label>
        </div>
        <div class="ed-side-scroll" data-scroll-area>
          {group("Draft Chunks", props.groups.chunks)}
          {group("Project Files", props.groups.files)}
          {group("References", props.groups.references)}
        </div>
        <div class="ed-resize ed-resize-left" onPointerDown={props.onResizeStart} aria-hidden="true" />
      </aside>
    </>
  );
});
