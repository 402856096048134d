import { useEffect, useState } from "preact/hooks";
import type { ChunkSelection } from "./agentcontext";

/** The user's text selection inside one chunk, followed on every selection change. */
export function useSelectionTracking(): ChunkSelection | null {
  const [selection, setSelection] = useState<ChunkSelection | null>(null);
  useEffect(() => {
    const onChange = () => {
      const sel = document.getSelection();
      const text = sel?.toString() ?? "";
      if (!sel || sel.isCollapsed || text.trim() === "") return setSelection(null);
      let node: Node | null = sel.anchorNode;
      while (node && !(node instanceof HTMLElement && node.id.startsWith("section-"))) node = node.parentNode;
      if (!node) return setSelection(null);
      const chunkId = (node as HTMLElement).id.slice("section-".length);
      setSelection((old) => (old && old.chunkId === chunkId && old.text === text ? old : { chunkId, text }));
    };
    document.addEventListener("selectionchange", onChange);
    return () => document.removeEventListener("selectionchange", onChange);
  }, []);
  return selection;
}
