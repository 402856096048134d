import { chunkIdOf } from "./runState";
import type { ToolCallRecord } from "./types";

/** The editor's lookup of chunk id to its display number and heading. */
export interface LabelContext {
  chunksById: ReadonlyMap<string, { num: string; heading: string }> | Record<string, { num: string; heading: string }>;
}

function lookupChunk(ctx: LabelContext | undefined, id: string): { num: string; heading: string } | undefined {
  const table = ctx?.chunksById;
  if (!table) return undefined;
  if (table instanceof Map) return table.get(id);
  return Object.prototype.hasOwnProperty.call(table, id) ? (table as Record<string, { num: string; heading: string }>)[id] : undefined;
}

function chunkPhrase(input: unknown, ctx: LabelContext | undefined): string | null {
  const id = chunkIdOf(input);
  if (!id) return null;
  const chunk = lookupChunk(ctx, id);
  if (!chunk) return "a section";
  return chunk.heading ? `section ${chunk.num} · ${chunk.heading}` : `section ${chunk.num}`;
}

function filePhrase(input: unknown): string | null {
  const path = field(input, "path");
  if (typeof path !== "string") return null;
  const parts = path.split("/").filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : path;
}

function field(input: unknown, key: string): unknown {
  return typeof input === "object" && input !== null ? (input as Record<string, unknown>)[key] : undefined;
}

const nonEmptyText = (v: unknown) => typeof v === "string" && v !== "";

/** Human label of a tool call, from its tool name and input. */
export function toolLabel(toolName: string, input: unknown, ctx?: LabelContext): string {
  const chunk = () => chunkPhrase(input, ctx);
  const file = () => filePhrase(input);
  const verb = (v: string, phrase: string | null, fallback: string) => (phrase ? `${v} ${phrase}` : fallback);
  switch (toolName) {
    case "chunk_read_outline":
      return "Checking the outline";
    case "chunk_read": {
      const phrase = chunk();
      return phrase ? `Reading ${phrase}` : "Checking the outline";
    }
    case "chunk_write": {
      const num = field(input, "num");
      const title = field(input, "title");
      if (typeof num === "string" && typeof title === "string") return `Creating section ${num} · ${title}`;
      if (typeof num === "string") return `Creating section ${num}`;
      return "Creating a new section";
    }
    case "chunk_edit":
      return nonEmptyText(field(input, "oldText"))
        ? verb("Editing", chunk(), "Editing a section")
        : verb("Rewriting", chunk(), "Rewriting a section");
    case "chunk_replace":
      return verb("Rewriting", chunk(), "Rewriting a section");
    case "chunk_remove":
      return verb("Removing", chunk(), "Removing a section");
    case "file_list":
      return "Listing project files";
    case "file_read":
      return verb("Reading", file(), "Reading a file");
    case "file_write":
      return nonEmptyText(field(input, "oldText"))
        ? verb("Editing", file(), "Editing a file")
        : verb("Writing", file(), "Writing a file");
    case "file_edit":
      return verb("Editing", file(), "Editing a file");
    case "file_delete":
      return verb("Deleting", file(), "Deleting a file");
    case "file_info":
      return verb("Inspecting", file(), "Inspecting a file");
    case "ref_list":
      return "Checking references";
    case "ref_add":
      return "Adding a reference";
    case "ref_search":
    case "reference_search":
    case "crossref_search": {
      const query = field(input, "query");
      if (typeof query !== "string") return "Searching literature";
      return `Searching literature: ${query.length > 40 ? query.slice(0, 37) + "…" : query}`;
    }
    case "ui_focus_chunk":
      return verb("Jumping to", chunk(), "Focusing a section");
    case "paper_set_metadata":
      return "Setting paper details";
    default:
      return toolName
        .replaceAll("_", " ")
        .split(" ")
        .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
        .join(" ");
  }
}

/** One-line preview of a tool input, or null when there is nothing to show. */
export function inputPreview(input: unknown): string | null {
  if (input === null || input === undefined) return null;
  if (typeof input === "string") return input === "" ? null : input;
  if (typeof input !== "object") return String(input);
  const entries = Object.entries(input as Record<string, unknown>);
  if (entries.length === 0) return null;
  return entries
    .map(([key, value]) => {
      let shown = typeof value === "string" ? value : (JSON.stringify(value) ?? String(value));
      if (shown.length > 140) shown = shown.slice(0, 140) + "…";
      return `${key}: ${shown}`;
    })
    .join("  ·  ");
}

/** Duration text of a finished tool call, or null when unknown or still going. */
export function toolDuration(record: ToolCallRecord): string | null {
  if (record.status === "preparing" || record.status === "running") return null;
  let ms: number;
  if (typeof record.durationMs === "number") ms = record.durationMs;
  else if (typeof record.completedAt === "number" && typeof record.startedAt === "number") ms = record.completedAt - record.startedAt;
  else return null;
  return ms < 100 ? "<0.1s" : `${(ms / 1000).toFixed(1)}s`;
}

/** The record the ticker names: the last one preparing or running, else the last one. */
export function currentToolRecord(tools: readonly ToolCallRecord[]): ToolCallRecord | null {
  for (let i = tools.length - 1; i >= 0; i--) {
    if (tools[i].status === "running" || tools[i].status === "preparing") return tools[i];
  }
  return tools.length ? tools[tools.length - 1] : null;
}

export type ToolDot = "error" | "running" | "preparing" | "done";

/** Colour of the tool steps' summary dot. */
export function toolStepsDot(tools: readonly ToolCallRecord[], status: string): ToolDot {
  if (tools.some((t) => t.status === "error") || status === "error" || status === "cancelled") return "error";
  if (tools.some((t) => t.status === "running")) return "running";
  if (tools.some((t) => t.status === "preparing")) return "preparing";
  return "done";
}
