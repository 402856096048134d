// The editor's long-lived parts for one screen: document, reveal queue, handlers, operations and chunk elements.
import { api } from "../lib/api";
import { afterLayout } from "./afterLayout";
import type { DocumentChangeHandlers } from "./agent/types";
import { DocumentStore } from "./documentstore";
import { createDocumentChangeHandlers } from "./handlers";
import { createEditorOperations, type EditorOperations } from "./operations";
import { RevealQueue } from "./revealqueue";
import { scrollToMiddle, standardScroll } from "./scroll";

/** Run facts the paper view reacts to; the run controller keeps them current. */
export interface RunView {
  status: "idle" | "running" | "complete" | "error" | "cancelled";
  observing: boolean;
  source: string | null;
}

/** The idle run before any agent run starts. */
export const idleRun: RunView = { status: "idle", observing: false, source: null };

/** Everything of the screen that outlives a render. */
export interface EditorServices {
  store: DocumentStore;
  reveals: RevealQueue;
  handlers: Required<DocumentChangeHandlers>;
  ops: EditorOperations;
  /** Registers (or with null forgets) the element of a chunk. */
  registerChunk: (id: string, el: HTMLElement | null) => void;
  chunkElement: (id: string) => HTMLElement | undefined;
  /** The standard scroll of a chunk into the free band of the page. */
  scrollToChunk: (id: string) => void;
  /** Follow mode as of now; the screen keeps it in step with its state. */
  follow: { on: boolean };
}

/** Builds the parts of one editor screen. */
export function createEditorServices(notify: (title: string, body?: string) => void): EditorServices {
  const store = new DocumentStore();
  const reveals = new RevealQueue();
  const elements = new Map<string, HTMLElement>();
  const follow = { on: true };
  const nextFrame = (cb: () => void) => void requestAnimationFrame(() => cb());
  // Scrolls asked for in one frame (a focus and an edit of the same section, say) are measured
  // once, after that frame's layout; the last one asked for is where the page goes, as it would
  // be had each started its own smooth scroll.
  let scrollTarget: string | null = null;
  const scrollToChunk = (id: string) => {
    const queued = scrollTarget !== null;
    scrollTarget = id;
    if (queued) return;
    afterLayout(() => {
      const el = scrollTarget === null ? undefined : elements.get(scrollTarget);
      scrollTarget = null;
      if (el) standardScroll(el);
    });
  };
  const handlers = createDocumentChangeHandlers({
    store,
    reveals,
    scrollToSection: scrollToChunk,
    followMode: () => follow.on,
    nextFrame,
    setTimer: (cb, ms) => void setTimeout(cb, ms),
    now: () => Date.now(),
    listProjectFiles: (paperId) => api.listProjectFiles(paperId),
    forgetChunks: (ids) => ids.forEach((id) => elements.delete(id)),
  });
  const ops = createEditorOperations({
    store,
    api,
    notify,
    nextFrame,
    revealNewChunk: (id) => {
      const el = elements.get(id);
      if (!el) return;
      scrollToMiddle(el);
      el.querySelector<HTMLElement>("[data-chunk-heading]")?.focus();
    },
    revealBlock: (blockId) => {
      const block = document.querySelector(`[data-block-id="${CSS.escape(blockId)}"]`);
      if (block) scrollToMiddle(block);
    },
    removeSubtree: handlers.removeSubtree,
    now: () => Date.now(),
  });
  return {
    store,
    reveals,
    handlers,
    ops,
    registerChunk: (id, el) => {
      if (el) elements.set(id, el);
      else if (elements.get(id) && !elements.get(id)!.isConnected) elements.delete(id);
    },
    chunkElement: (id) => elements.get(id),
    scrollToChunk,
    follow,
  };
}
