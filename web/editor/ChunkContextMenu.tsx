import { useEffect, useRef } from "preact/hooks";

/** The one-item menu opened by a right-click on a chunk. */
export function ChunkContextMenu({ x, y, onDelete, onClose }: { x: number; y: number; onDelete: () => void; onClose: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const outside = (e: MouseEvent) => {
      if (menu.current && !menu.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("contextmenu", outside, true);
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("contextmenu", outside, true);
    };
  }, [onClose]);
  return (
    <div ref={menu} class="ed-context-menu" role="menu" style={{ left: `${x}px`, top: `${y}px` }}>
      <button type="button" role="menuitem" class="ed-menu-item ed-menu-danger" onClick={onDelete}>
        Delete chunk
      </button>
    </div>
  );
}
