import { useEffect, useState } from "preact/hooks";
import type { DocumentStore, EditorDocument } from "./documentstore";

/**
 * Calls `listener` once in the display frame after the store changed, however often it changed:
 * while the agent writes, the paper changes many times a frame (edits, their marks, their
 * timers), and the screen only needs the latest state when it paints. Returns the unsubscribe.
 */
export function subscribePerFrame(store: DocumentStore, listener: () => void): () => void {
  let frame = 0;
  const unsubscribe = store.subscribe(() => {
    frame ||= requestAnimationFrame(() => {
      frame = 0;
      listener();
    });
  });
  return () => {
    unsubscribe();
    cancelAnimationFrame(frame);
  };
}

/** The store's document, re-rendering the caller at most once per display frame. */
export function useDocument(store: DocumentStore): EditorDocument {
  const [doc, setDoc] = useState(store.get());
  useEffect(() => {
    setDoc(store.get());
    return subscribePerFrame(store, () => setDoc(store.get()));
  }, [store]);
  return doc;
}
