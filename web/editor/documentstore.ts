// The open paper held in memory: one record, replaced on every change, with listeners.
import type { Block, DraftChunk, PaperSetup, PlacedFigure, Reference } from "./model";
import { defaultSetup } from "./model";
import type { RefFetchEvent } from "./agent/types";

/** Everything the editor holds of the open paper. */
export interface EditorDocument {
  paperId: string | null;
  title: string;
  authors: string[];
  abstract: string;
  keywords: string[];
  setup: PaperSetup;
  chunks: DraftChunk[];
  blocks: Block[];
  placedFigures: PlacedFigure[];
  references: Reference[];
  projectFiles: unknown[];
  refFetchEvents: RefFetchEvent[];
}

/** The document before a paper is loaded. */
export function emptyDocument(): EditorDocument {
  return {
    paperId: null,
    title: "",
    authors: [],
    abstract: "",
    keywords: [],
    setup: { ...defaultSetup },
    chunks: [],
    blocks: [],
    placedFigures: [],
    references: [],
    projectFiles: [],
    refFetchEvents: [],
  };
}

/** A holder of the document that callbacks outside the component tree can read and change. */
export class DocumentStore {
  private listeners = new Set<() => void>();

  constructor(private doc: EditorDocument = emptyDocument()) {}

  /** The document of this moment. */
  get(): EditorDocument {
    return this.doc;
  }

  /** Replaces some fields, computed from the current document, and notifies listeners. */
  update(change: Partial<EditorDocument> | ((doc: EditorDocument) => Partial<EditorDocument>)): void {
    const patch = typeof change === "function" ? change(this.doc) : change;
    this.doc = { ...this.doc, ...patch };
    for (const l of this.listeners) l();
  }

  /** Replaces the chunk list through a function of the current one. */
  updateChunks(fn: (chunks: DraftChunk[]) => DraftChunk[]): void {
    this.update((d) => ({ chunks: fn(d.chunks) }));
  }

  /** Subscribes to changes; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
