// The editor's own changes to the paper: applied on screen first, then sent one request each.
import type { DocumentStore } from "./documentstore";
import { authorsDiffer, splitAuthors } from "./authors";
import { subtreeIds } from "./groups";
import type { Block, DraftChunk } from "./model";
import { blocksFromPaper, nextSectionNumber } from "./model";
import type { InsertKind } from "./slash";

/** The service calls the operations use (a subset of `api`). */
export interface OperationsApi {
  updatePaper(id: string, fields: Record<string, unknown>): Promise<unknown>;
  addSection(id: string, section: { num: string; title: string; content: string; order: number; level: number }): Promise<{ id?: string }>;
  updateSection(id: string, sectionId: string, changes: { content?: string; title?: string }): Promise<unknown>;
  reorderSections(id: string, orderedIds: string[]): Promise<unknown>;
  deleteSection(id: string, sectionId: string): Promise<unknown>;
  addBlock(id: string, sectionId: string, blockType: string): Promise<unknown>;
  updateBlock(id: string, blockId: string, changes: { caption?: string; data?: unknown; expectedUpdatedAt?: string }): Promise<{ updatedAt?: string }>;
  getPaper(id: string): Promise<unknown>;
}

/** What the operations need from the screen. */
export interface OperationsDeps {
  store: DocumentStore;
  api: OperationsApi;
  notify: (title: string, body?: string) => void;
  nextFrame: (cb: () => void) => void;
  /** Scrolls a chunk's element into the middle of the free band and focuses its heading. */
  revealNewChunk: (chunkId: string) => void;
  /** Scrolls the element of a block into the middle of the viewport. */
  revealBlock: (blockId: string) => void;
  /** Removes a chunk and its subtree the way the agent's removal does. */
  removeSubtree: (chunkId: string) => void;
  now: () => number;
}

/** A block change as a block view reports it. */
export interface BlockChanges {
  caption?: string;
  data?: Record<string, unknown>;
}

function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

/** The nearest chunk before a list position whose level is lower than `level`, or null. */
export function parentBefore(chunks: readonly DraftChunk[], position: number, level: number): string | null {
  for (let i = Math.min(position, chunks.length) - 1; i >= 0; i--) if (chunks[i]!.level < level) return chunks[i]!.id;
  return null;
}

/** Builds the operations bound to one screen. */
export function createEditorOperations(deps: OperationsDeps) {
  const { store, api, notify } = deps;
  const paperId = () => store.get().paperId;

  const ops = {
    /** Leaves the title field: a changed trimmed title is kept and sent; failures are ignored. */
    saveTitle(typed: string) {
      const title = typed.trim();
      if (title === store.get().title) return;
      store.update((d) => ({ title, setup: { ...d.setup, title } }));
      const id = paperId();
      if (id) api.updatePaper(id, { title }).catch(() => {});
    },

    /** Leaves the authors line: a changed list is kept and sent; failures are ignored. */
    saveAuthors(typed: string) {
      const authors = splitAuthors(typed);
      if (!authorsDiffer(authors, store.get().authors)) return;
      store.update({ authors });
      const id = paperId();
      if (id) api.updatePaper(id, { authors }).catch(() => {});
    },

    /** Adds a section or subsection at a list position and brings it into view. */
    async addSection(position?: number, kind: "section" | "subsection" = "section") {
      const count = store.get().chunks.length;
      const at = Math.max(0, Math.min(position ?? count, count));
      const num = nextSectionNumber(count);
      const level = kind === "subsection" ? 2 : 1;
      const title = count === 0 ? "Introduction" : kind === "subsection" ? "Subsection" : `Section ${num}`;
      let newId: string | undefined;
      const id = paperId();
      if (id) {
        try {
          const created = await api.addSection(id, { num, title, content: "", order: at, level });
          if (typeof created?.id === "string" && created.id !== "") newId = created.id;
        } catch {
          // The chunk still appears, with a local id whose text is never sent.
        }
      }
      const chunk: DraftChunk = {
        id: newId ?? `local-${deps.now()}`,
        num,
        heading: title,
        paragraphs: [""],
        parentId: null,
        level,
        isNew: true,
      };
      // The service nests a new section under the nearest earlier one of a lower level; so does the screen.
      chunk.parentId = parentBefore(store.get().chunks, at, level);
      store.updateChunks((chunks) => {
        const p = Math.min(at, chunks.length);
        return [...chunks.slice(0, p), chunk, ...chunks.slice(p)];
      });
      deps.nextFrame(() => deps.revealNewChunk(chunk.id));
      return chunk;
    },

    /** Adds a figure, table or equation to the chunk before a list position. */
    async addBlock(position: number, blockType: string) {
      const { chunks } = store.get();
      const id = paperId();
      if (!id || chunks.length === 0) {
        notify("No section", "Add a section first before inserting blocks");
        return;
      }
      const anchor = chunks[Math.max(0, Math.min(position - 1, chunks.length - 1))]!;
      try {
        const created = await api.addBlock(id, anchor.id, blockType);
        const [block] = blocksFromPaper({ blocks: [created] }) as Block[];
        if (!block) throw new Error("no block in the answer");
        store.update((d) => ({ blocks: [...d.blocks, block] }));
        notify("Added", `${capitalised(blockType)} added to "${anchor.heading}"`);
        deps.nextFrame(() => deps.revealBlock(block.id));
      } catch {
        notify("Failed", `Could not create ${blockType}`);
      }
    },

    /** Runs an insertion from an insertion point or the slash menu. */
    insert(position: number, kind: InsertKind) {
      if (kind === "section" || kind === "subsection") return ops.addSection(position, kind);
      return ops.addBlock(position, kind);
    },

    /** Keeps a chunk's new text and sends it unless the chunk only has a local id. */
    saveContent(chunkId: string, text: string) {
      store.updateChunks((chunks) => chunks.map((c) => (c.id === chunkId ? { ...c, paragraphs: [text], isEdited: false } : c)));
      const id = paperId();
      if (!id || chunkId.startsWith("local-")) return;
      api.updateSection(id, chunkId, { content: text }).catch((e) => console.error("[editor] content save failed", e));
    },

    /** Keeps a chunk's new heading and sends it. */
    saveHeading(chunkId: string, heading: string) {
      store.updateChunks((chunks) => chunks.map((c) => (c.id === chunkId ? { ...c, heading } : c)));
      const id = paperId();
      if (!id || chunkId.startsWith("local-")) return;
      api.updateSection(id, chunkId, { title: heading }).catch(() => notify("Save failed", "Could not rename the chunk"));
    },

    /** Puts the chunks in a new order and sends it. */
    reorder(orderedIds: string[]) {
      store.updateChunks((chunks) => {
        const byId = new Map(chunks.map((c) => [c.id, c]));
        return orderedIds.map((id) => byId.get(id)).filter((c): c is DraftChunk => !!c);
      });
      const id = paperId();
      if (id) api.reorderSections(id, orderedIds).catch(() => notify("Reorder failed", "Could not save the new order"));
    },

    /** Removes a chunk with its subtree and their blocks, then deletes it on the service (which takes the subtree along). */
    deleteChunk(chunkId: string) {
      const members = subtreeIds(store.get().chunks, chunkId);
      deps.removeSubtree(chunkId);
      store.update((d) => ({ blocks: d.blocks.filter((b) => !members.has(b.sectionId)) }));
      const id = paperId();
      if (!id || chunkId.startsWith("local-")) return;
      api.deleteSection(id, chunkId).catch(() => notify("Delete failed", "Could not remove the chunk"));
    },

    /** Applies a block change at once and sends it with the stamp held before it. */
    async updateBlock(blockId: string, changes: BlockChanges) {
      const held = store.get().blocks.find((b) => b.id === blockId);
      if (!held) return;
      const expectedUpdatedAt = held.updatedAt;
      store.update((d) => ({ blocks: d.blocks.map((b) => (b.id === blockId ? { ...b, ...changes } : b)) }));
      const id = paperId();
      if (!id) return;
      try {
        const answer = await api.updateBlock(id, blockId, { ...changes, expectedUpdatedAt });
        if (typeof answer?.updatedAt === "string") {
          const stamp = answer.updatedAt;
          store.update((d) => ({ blocks: d.blocks.map((b) => (b.id === blockId ? { ...b, updatedAt: stamp } : b)) }));
        }
      } catch (e) {
        if (e instanceof Error && e.message === "STALE_BLOCK") {
          notify("Reloaded", "Block was updated elsewhere — refreshed");
          try {
            const paper = (await api.getPaper(id)) as Record<string, unknown>;
            const blocks = blocksFromPaper(paper);
            if (blocks && store.get().paperId === id) store.update({ blocks });
          } catch {
            // The reload is best effort; the local copy stays.
          }
        } else {
          notify("Save failed", "Could not persist block");
        }
      }
    },
  };
  return ops;
}

/** The operations of one screen. */
export type EditorOperations = ReturnType<typeof createEditorOperations>;
