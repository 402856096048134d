// The editor's long-lived parts for one screen: document, reveal queue, handlers, operations and chunk elements.
import { api } from "../lib/api";
import { afterLayout } from "./afterLayout";
import type { DocumentChangeHandlers } from "./agent/types";
import { DocumentStore } from "./documentstore";
import { createDocumentChangeHandlers } from "./handlers";
import { createEditorOperations, type EditorOperations } from "./operations";
import { RevealQueue } from "./revealqueue";
import { standardScrollTop } from "./scroll";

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

/** The page offset that puts an element in the free band, within the page's scroll range. */
function bandTop(el: Element): number {
  const rect = el.getBoundingClientRect();
  const top = standardScrollTop(rect.top + window.scrollY, rect.height, window.innerHeight);
  return Math.round(Math.max(0, Math.min(top, document.documentElement.scrollHeight - window.innerHeight)));
}

/** The standard scroll under way: its element and the offset it glides to. */
let glide: { el: Element; top: number; until: number } | null = null;

/** A glide gives up after this long, arrived or not, in ms. */
const glideLimitMs = 2000;

/**
 * Chunks far from the viewport are laid out at an estimated height until they come near (see the
 * stylesheet), so a glide across them finds its element moving as they take their real size. Each
 * frame, after layout, the glide aims again when its element's place has changed, until it arrives.
 */
function keepAim(): void {
  const g = glide;
  if (!g) return;
  if (!g.el.isConnected || performance.now() > g.until) {
    glide = null;
    return;
  }
  const top = bandTop(g.el);
  if (Math.abs(top - g.top) > 1) {
    g.top = top;
    window.scrollTo({ top, behavior: "smooth" });
  } else if (Math.abs(window.scrollY - top) <= 1) {
    glide = null;
    return;
  }
  requestAnimationFrame(() => afterLayout(keepAim));
}

// The user's own scrolling ends a glide; it is not fought.
if (typeof window !== "undefined") {
  for (const type of ["wheel", "touchstart", "mousedown", "keydown"]) {
    window.addEventListener(type, () => (glide = null), { passive: true, capture: true });
  }
}

/** Smoothly scrolls the page so an element sits in the band between the header and the voice bar. */
export function standardScroll(el: Element): void {
  const top = bandTop(el);
  const running = glide !== null;
  glide = { el, top, until: performance.now() + glideLimitMs };
  window.scrollTo({ top, behavior: "smooth" });
  if (!running) requestAnimationFrame(() => afterLayout(keepAim));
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
      el.scrollIntoView({ behavior: "smooth", block: "center" });
      el.querySelector<HTMLElement>("[data-chunk-heading]")?.focus();
    },
    revealBlock: (blockId) => {
      document.querySelector(`[data-block-id="${CSS.escape(blockId)}"]`)?.scrollIntoView({ behavior: "smooth", block: "center" });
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
