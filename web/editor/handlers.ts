// The document change handlers: how agent events change the open paper on screen.
import type { DocumentChangeHandlers } from "./agent/types";
import { makeRefFetchEvent } from "./agent/refReading";
import type { DocumentStore } from "./documentstore";
import { subtreeIds } from "./groups";
import type { Block, DraftChunk, PaperSetup } from "./model";
import { blocksFromPaper, referenceFromAgent } from "./model";
import type { RevealQueue } from "./revealqueue";

/** What the handlers need from the screen around them. */
export interface HandlerDeps {
  store: DocumentStore;
  reveals: RevealQueue;
  /** The standard scroll of a chunk into view. */
  scrollToSection: (sectionId: string) => void;
  followMode: () => boolean;
  nextFrame: (cb: () => void) => void;
  setTimer: (cb: () => void, ms: number) => void;
  now: () => number;
  listProjectFiles: (paperId: string) => Promise<{ projectFiles?: unknown[] }>;
  /** Called with the ids of chunks that left the list, so their elements can be forgotten. */
  forgetChunks?: (ids: string[]) => void;
}

/** Delay before chunks marked as removing leave the list, in ms. */
export const removalDelayMs = 520;

/** Where an added section goes: after the subtree of `afterSectionId`, else of `parentId`, else at the end. */
export function sectionInsertIndex(chunks: readonly DraftChunk[], afterSectionId?: string | null, parentId?: string | null): number {
  const anchor = afterSectionId ? afterSectionId : parentId;
  if (!anchor || !chunks.some((c) => c.id === anchor)) return chunks.length;
  const members = subtreeIds(chunks, anchor);
  let last = -1;
  chunks.forEach((c, i) => {
    if (members.has(c.id)) last = i;
  });
  return last + 1;
}

/** Gives every listed reference its assigned number, then orders the list by number. */
export function renumberReferences<T extends { id: string; num: number }>(refs: readonly T[], assignments: readonly { id: string; num: number }[]): T[] {
  const byId = new Map(assignments.map((a) => [a.id, a.num]));
  const renumbered = refs.map((r) => (byId.has(r.id) ? { ...r, num: byId.get(r.id)! } : r));
  return renumbered.sort((a, b) => a.num - b.num);
}

/** The setup after a metadata event: each non-empty field replaces the held one. */
export function mergeSetup(setup: PaperSetup, fields: Record<string, unknown>): PaperSetup {
  const next = { ...setup };
  for (const key of Object.keys(next) as (keyof PaperSetup)[]) {
    const value = fields[key];
    if (typeof value === "string" && value !== "") next[key] = value;
  }
  return next;
}

function patchChunk(chunks: DraftChunk[], id: string, patch: Partial<DraftChunk>): DraftChunk[] {
  return chunks.map((c) => (c.id === id ? { ...c, ...patch } : c));
}

/** Builds the handlers that apply agent events to the editor's document. */
export function createDocumentChangeHandlers(deps: HandlerDeps): Required<DocumentChangeHandlers> & {
  removeSubtree: (sectionId: string) => void;
} {
  const { store, reveals } = deps;
  let pendingScroll: string | null = null;

  const removeSubtree = (sectionId: string) => {
    const marked = subtreeIds(store.get().chunks, sectionId);
    if (!store.get().chunks.some((c) => c.id === sectionId)) return;
    store.updateChunks((chunks) => chunks.map((c) => (marked.has(c.id) ? { ...c, isRemoving: true } : c)));
    deps.setTimer(() => {
      const gone = subtreeIds(store.get().chunks, sectionId);
      store.updateChunks((chunks) => chunks.filter((c) => !gone.has(c.id)));
      for (const id of gone) reveals.finish(id);
      deps.forgetChunks?.([...gone]);
    }, removalDelayMs);
  };

  return {
    removeSubtree,

    onSectionAdd(section) {
      const content = typeof section.content === "string" ? section.content : "";
      reveals.enqueue(section.id, "", content);
      if (pendingScroll === null) {
        pendingScroll = section.id;
        deps.nextFrame(() =>
          deps.nextFrame(() => {
            const id = pendingScroll;
            pendingScroll = null;
            if (id) deps.scrollToSection(id);
          }),
        );
      }
      deps.setTimer(() => store.updateChunks((chunks) => patchChunk(chunks, section.id, { isNew: false })), 1400);
      const chunks = store.get().chunks;
      if (chunks.some((c) => c.id === section.id)) return;
      const chunk: DraftChunk = {
        id: section.id,
        num: String(section.num ?? ""),
        heading: section.title ?? "",
        paragraphs: [content],
        parentId: section.parentId ?? null,
        level: typeof section.level === "number" && section.level >= 1 ? section.level : 1,
        isNew: true,
        editedAt: deps.now(),
      };
      const at = sectionInsertIndex(chunks, section.afterSectionId, section.parentId);
      store.updateChunks((list) => [...list.slice(0, at), chunk, ...list.slice(at)]);
    },

    onSectionEdit(sectionId, newContent, newTitle, updatedAt) {
      const chunk = store.get().chunks.find((c) => c.id === sectionId);
      if (!chunk) return;
      const old = chunk.paragraphs[0] ?? "";
      if (typeof newContent === "string" && newContent !== old) reveals.enqueue(sectionId, old, newContent);
      const patch: Partial<DraftChunk> = { isEdited: true, editedAt: deps.now() };
      if (typeof newContent === "string") patch.paragraphs = [newContent];
      if (typeof newTitle === "string") patch.heading = newTitle;
      if (typeof updatedAt === "string") patch.updatedAt = updatedAt;
      store.updateChunks((chunks) => patchChunk(chunks, sectionId, patch));
      if (deps.followMode()) deps.nextFrame(() => deps.scrollToSection(sectionId));
      deps.setTimer(() => store.updateChunks((chunks) => patchChunk(chunks, sectionId, { isEdited: false })), 1300);
    },

    onSectionRemove(sectionId) {
      removeSubtree(sectionId);
    },

    onReferenceAdd(reference) {
      store.update((d) => ({ references: [...d.references, referenceFromAgent(reference)] }));
    },

    onReferenceRenumber(assignments) {
      const list = Array.isArray(assignments) ? assignments : [];
      store.update((d) => ({ references: renumberReferences(d.references, list) }));
    },

    onFigureInsert(figure) {
      const placed: { id: string; caption: string; afterSection: string; sourceFile?: string } = {
        id: figure.id,
        caption: figure.caption ?? "",
        afterSection: figure.afterSectionId,
      };
      const source = (figure as { sourceFile?: unknown }).sourceFile;
      if (typeof source === "string") placed.sourceFile = source;
      store.update((d) => ({ placedFigures: [...d.placedFigures, placed] }));
    },

    onBlockInsert(block) {
      const [parsed] = blocksFromPaper({ blocks: [block] }) as Block[];
      if (!parsed) return;
      store.update((d) => ({ blocks: [...d.blocks, parsed] }));
      if (deps.followMode()) deps.nextFrame(() => deps.scrollToSection(parsed.sectionId));
    },

    onBlockEdit(blockId, caption, data, updatedAt) {
      store.update((d) => ({
        blocks: d.blocks.map((b) => {
          if (b.id !== blockId) return b;
          const next: Block = { ...b, updatedAt: updatedAt as string };
          if (caption !== undefined) next.caption = caption;
          if (data !== undefined && data !== null && typeof data === "object") next.data = data as Record<string, unknown>;
          return next;
        }),
      }));
    },

    onBlockRemove(blockId) {
      store.update((d) => ({ blocks: d.blocks.filter((b) => b.id !== blockId) }));
    },

    onFileChanged() {
      const paperId = store.get().paperId;
      if (!paperId) return;
      deps.listProjectFiles(paperId).then(
        (result) => {
          if (store.get().paperId === paperId) store.update({ projectFiles: Array.isArray(result?.projectFiles) ? result.projectFiles : [] });
        },
        () => {},
      );
    },

    onPaperMetadata(fields) {
      const f = fields && typeof fields === "object" ? fields : {};
      store.update((d) => {
        const patch: Partial<typeof d> = { setup: mergeSetup(d.setup, f) };
        if (typeof f.title === "string" && f.title !== "") patch.title = f.title;
        if (Array.isArray(f.authors)) patch.authors = f.authors.filter((a): a is string => typeof a === "string");
        if (typeof f.abstract === "string") patch.abstract = f.abstract;
        return patch;
      });
    },

    onRefFetchStart(refId, refTitle) {
      store.update((d) => ({ refFetchEvents: [...d.refFetchEvents, makeRefFetchEvent("ref_fetch.start", refId, { refTitle })] }));
    },

    onRefFetchDone(refId, source, tldrPreview, keyClaimCount) {
      const event = makeRefFetchEvent("ref_fetch.done", refId, { source, tldrPreview, keyClaimCount });
      store.update((d) => ({ refFetchEvents: [...d.refFetchEvents, event] }));
    },

    onRefFetchFailed(refId, error) {
      store.update((d) => ({ refFetchEvents: [...d.refFetchEvents, makeRefFetchEvent("ref_fetch.failed", refId, { error })] }));
    },
  };
}
