import { useEffect, useState } from "preact/hooks";
import { api } from "../lib/api";
import type { DocumentStore } from "./documentstore";
import { loadPaper, type LoadedPaper, type Paper } from "./model";

/** Loading state of the screen: the loader stays up after a failure, with its Retry button. */
export interface LoadState {
  loading: boolean;
  failed: boolean;
}

/**
 * Opens the paper named by the address, or creates "Untitled Paper" and rewrites the address to
 * it; `onLoaded` receives the record's task plan and memory sizes for the run controller.
 */
export function usePaperLoader(
  store: DocumentStore,
  notify: (title: string, body?: string) => void,
  onLoaded?: (paper: LoadedPaper | null) => void,
): LoadState {
  const [state, setState] = useState<LoadState>({ loading: true, failed: false });
  useEffect(() => {
    let cancelled = false;
    (async () => {
      const id = new URLSearchParams(window.location.search).get("id");
      if (id) {
        const loaded = loadPaper((await api.getPaper<Paper>(id)) as Paper);
        if (cancelled) return;
        store.update((d) => ({
          paperId: loaded.id || id,
          title: loaded.title,
          setup: loaded.setup,
          authors: loaded.authors,
          abstract: loaded.abstract,
          keywords: loaded.keywords,
          chunks: loaded.chunks.length ? loaded.chunks : d.chunks,
          blocks: loaded.blocks ?? d.blocks,
          references: loaded.references ?? d.references,
        }));
        onLoaded?.(loaded);
      } else {
        const created = await api.createPaper("Untitled Paper");
        if (cancelled) return;
        store.update((d) => ({ paperId: created.id, title: "Untitled Paper", setup: { ...d.setup, title: "Untitled Paper" } }));
        window.history.replaceState(window.history.state, "", `/editor?id=${encodeURIComponent(created.id)}`);
        onLoaded?.(null);
      }
      setState({ loading: false, failed: false });
    })().catch((e) => {
      if (cancelled) return;
      console.error("[editor] loading the paper failed", e);
      notify("Connection Error", "Cannot connect to server. Check your connection.");
      setState({ loading: true, failed: true });
    });
    return () => {
      cancelled = true;
    };
    // Loading happens once on entering the screen.
  }, []);
  return state;
}
