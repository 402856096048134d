import { useEffect, useState } from "preact/hooks";
import type { DocumentStore, EditorDocument } from "./documentstore";

/** The store's document, re-rendering the caller on every change. */
export function useDocument(store: DocumentStore): EditorDocument {
  const [doc, setDoc] = useState(store.get());
  useEffect(() => {
    setDoc(store.get());
    return store.subscribe(() => setDoc(store.get()));
  }, [store]);
  return doc;
}
