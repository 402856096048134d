// What the editor tells the agent about the open paper with every instruction.
import type { DraftChunk, PaperSetup } from "./model";

/** The editor's part of every agent instruction. */
export interface AgentContext {
  paperId: string;
  paperTitle: string;
  paperType: string;
  researchField: string;
  targetVenue: string;
  citationFormat: string;
  language: string;
  activeChunkId?: string;
  selectedChunkId?: string;
  selectedText?: string;
}

/** The user's current text selection inside one chunk. */
export interface ChunkSelection {
  chunkId: string;
  text: string;
}

/** Builds the agent context from the screen's state at the moment of sending. */
export function buildAgentContext(input: {
  paperId: string;
  title: string;
  setup: PaperSetup;
  chunks: readonly DraftChunk[];
  activeIndex: number;
  selection: ChunkSelection | null;
}): AgentContext {
  const { setup } = input;
  const context: AgentContext = {
    paperId: input.paperId,
    paperTitle: input.title,
    paperType: setup.paperType,
    researchField: setup.researchField,
    targetVenue: setup.targetVenue,
    citationFormat: setup.citationFormat,
    language: setup.language,
  };
  const active = input.activeIndex >= 0 ? input.chunks[input.activeIndex] : undefined;
  if (active) context.activeChunkId = active.id;
  if (input.selection) {
    context.selectedChunkId = input.selection.chunkId;
    context.selectedText = input.selection.text;
  }
  return context;
}

/** Lookup from chunk id to its number and heading, for naming chunks in tool calls. */
export function chunksById(chunks: readonly DraftChunk[]): Map<string, { num: string; heading: string }> {
  return new Map(chunks.map((c) => [c.id, { num: c.num, heading: c.heading }]));
}
