import { useEffect } from "preact/hooks";
import type { DocumentStore } from "./documentstore";
import type { DraftChunk } from "./model";

/** Clears every chunk's new and edited flags 1500 ms after the list last changed while any carries one. */
export function useTransientFlags(store: DocumentStore, chunks: readonly DraftChunk[]): void {
  useEffect(() => {
    if (!chunks.some((c) => c.isNew || c.isEdited)) return;
    const timer = setTimeout(() => {
      store.updateChunks((list) => list.map((c) => (c.isNew || c.isEdited ? { ...c, isNew: false, isEdited: false } : c)));
    }, 1500);
    return () => clearTimeout(timer);
  }, [store, chunks]);
}
