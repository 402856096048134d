import { nextTask } from "../../lib/nextTask";
import { deltaBus, sentenceBus, type TurnEndKind } from "./buses";
import { DevTraceLog } from "./devTraceLog";
import type { AgentEvent } from "./types";

const TERMINAL: Record<string, TurnEndKind> = {
  "run.complete": "complete",
  "run.error": "error",
  "run.cancel": "cancel",
};

const TOOL_TYPES = new Set(["tool.preparing", "tool.call", "tool.result"]);

/** Answers whether an event id was applied before and records it when not. */
export type SeenCheck = (id: string) => boolean;

/**
 * Longest stretch of events applied in one go, in ms, before the page gets a task's break to
 * paint and to take input. A stream that fell behind (an observer joining a long run) arrives as
 * thousands of lines at once; applied in one task they would hold the screen still for as long
 * as they take. Each break costs a frame that draws the whole paper again, so the stretch is as
 * long as a task may run before input feels late, not one frame.
 */
const SLICE_MS = 50;

/**
 * Reads a run stream of "data: " lines to its end, applying each new event in order.
 * Returns whether a terminal event was applied. An abort of the underlying request, or of
 * `signal` while the page has its break between two stretches of events, rejects.
 */
export async function readAgentStream(
  body: ReadableStream<Uint8Array>,
  onEvent: (event: AgentEvent) => void,
  seen: SeenCheck,
  signal?: AbortSignal,
): Promise<boolean> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  let terminated = false;
  // The stretch runs from the last break, across reads: chunks already received are handed over
  // without a task's break, and the screens re-render between them. After a wait for the network
  // the first line therefore takes a break at once, which costs one task's turn.
  let sliceStart = performance.now();
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let start = 0;
      let newline = buffer.indexOf("\n", start);
      while (newline !== -1) {
        if (handleLine(buffer.slice(start, newline), onEvent, seen)) terminated = true;
        start = newline + 1;
        newline = buffer.indexOf("\n", start);
        if (newline !== -1 && performance.now() - sliceStart > SLICE_MS) {
          buffer = buffer.slice(start);
          start = 0;
          await nextTask();
          if (signal?.aborted) throw new DOMException("The run stream was stopped", "AbortError");
          sliceStart = performance.now();
          newline = buffer.indexOf("\n");
        }
      }
      if (start > 0) buffer = buffer.slice(start);
    }
  } finally {
    reader.releaseLock();
  }
  return terminated;
}

/** Applies one complete line; answers whether it was a terminal event. */
function handleLine(line: string, onEvent: (event: AgentEvent) => void, seen: SeenCheck): boolean {
  if (!line.startsWith("data: ")) return false;
  const rest = line.slice(6).trim();
  if (!rest) return false;
  let event: AgentEvent;
  try {
    const parsed: unknown = JSON.parse(rest);
    // Only an object is an event; a bare number or null would break every later field read.
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
      throw new Error("event is not a JSON object");
    }
    event = parsed as AgentEvent;
  } catch (err) {
    console.error("Failed to parse SSE event:", rest, err);
    return false;
  }
  if (typeof event.id === "string" && event.id !== "" && seen(event.id)) return false;

  const turnKey =
    typeof event.turnId === "string" && event.turnId !== ""
      ? event.turnId
      : typeof event.runId === "string"
        ? event.runId
        : "unknown";

  if (event.type === "sentence" && typeof event.text === "string" && typeof event.idx === "number") {
    sentenceBus.publish({ kind: "sentence", turnId: turnKey, idx: event.idx, text: event.text });
    return false;
  }
  if (event.type === "delta" && typeof event.text === "string") {
    deltaBus.publish({ turnId: turnKey, text: event.text });
    return false;
  }

  const type = typeof event.type === "string" ? event.type : String(event.type);
  DevTraceLog.push(TOOL_TYPES.has(type) ? "tool" : "agent", type, event);

  const end = TERMINAL[type];
  if (end) {
    sentenceBus.publish({ kind: "turnEnd", runId: typeof event.runId === "string" ? event.runId : "unknown", end });
  }
  onEvent(event);
  return end !== undefined;
}
