import type { AgentEvent, AgentRunState, HistoryTurn, PendingConfirm, ToolCallRecord } from "./types";

/** A fresh run state record for a newly opened paper. */
export function initialRunState(): AgentRunState {
  return {
    runId: null,
    status: "idle",
    instruction: "",
    runStartedAt: null,
    currentStep: null,
    completedSteps: [],
    tools: [],
    focusedSectionId: null,
    focusedBlockId: null,
    focusedCitationRefId: null,
    focusPulse: 0,
    pendingConfirm: null,
    thinking: null,
    heartbeat: null,
    reflecting: false,
    reflectReason: null,
    summary: null,
    error: null,
    usage: null,
    source: null,
    observing: false,
    history: [],
    todoSnapshots: [],
    projectMemoryLength: 0,
    sessionMemoryLength: 0,
    lastMemoryUpdate: { project: null, session: null },
  };
}

export const STEP_LIMIT_STUB = "[stopped: reached step limit]";
export const CANCELLED_STUB = "[cancelled by user before completing]";

const STEP_LIMIT_PATTERN = /reached\s+\d+\s+turns?\s+without\s+finishing/i;

/** Whether an error text reports running out of steps. */
export function isStepLimitError(error: string): boolean {
  return STEP_LIMIT_PATTERN.test(error);
}

/** The stop notice recorded for a failed run. */
export function errorStub(error: string): string {
  return isStepLimitError(error) ? STEP_LIMIT_STUB : `[error: ${error}]`;
}

/** What the reducer needs from outside: the clock and the superseded set. */
export interface ReduceEnv {
  /** Local clock in ms. */
  now: number;
  /** Local time as ISO 8601 text, for history turns. */
  at: string;
  /** Answers whether the run was superseded and forgets it. */
  takeSuperseded(runId: string): boolean;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const orNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

function turn(role: HistoryTurn["role"], content: string, at: string, runId: string | null | undefined): HistoryTurn {
  const t: HistoryTurn = { role, content, at };
  if (runId) t.runId = runId;
  return t;
}

/** Applies one stream event to the run state (the catalogue's state changes); unknown types change nothing. */
export function reduceAgentEvent(state: AgentRunState, event: AgentEvent, env: ReduceEnv): AgentRunState {
  switch (event.type) {
    case "run.start": {
      const runId = text(event.runId);
      const instruction = text(event.instruction) ?? "";
      const next: AgentRunState = {
        ...state,
        runId,
        instruction,
        status: "running",
        runStartedAt: env.now,
        completedSteps: [],
        tools: [],
        summary: null,
        error: null,
        pendingConfirm: null,
        thinking: null,
        heartbeat: null,
        reflectReason: null,
        reflecting: false,
        source: orNull(event.source) ?? "web",
      };
      const alreadyThere = state.history.some((t) => t.role === "user" && t.runId === runId && runId !== null);
      if (event.silent !== true && !alreadyThere) {
        next.history = [...state.history, turn("user", instruction, env.at, runId)];
      }
      return next;
    }
    case "run.complete": {
      const summary = text(event.summary);
      const next: AgentRunState = {
        ...state,
        status: "complete",
        summary,
        currentStep: null,
        heartbeat: null,
        focusedSectionId: null,
        observing: false,
        source: null,
      };
      const duplicate =
        state.runId !== null && state.history.some((t) => t.role === "assistant" && t.runId === state.runId);
      if (!duplicate) next.history = [...state.history, turn("assistant", summary ?? "", env.at, state.runId)];
      return next;
    }
    case "run.error": {
      const error = typeof event.error === "string" ? event.error : String(event.error ?? "");
      return {
        ...state,
        status: "error",
        error,
        currentStep: null,
        heartbeat: null,
        observing: false,
        source: null,
        history: [...state.history, turn("assistant", errorStub(error), env.at, state.runId)],
      };
    }
    case "run.cancel": {
      const runId = text(event.runId);
      const superseded = runId !== null && env.takeSuperseded(runId);
      if (state.runId !== runId) return state;
      if (superseded) return { ...state, currentStep: null, heartbeat: null, focusedSectionId: null };
      // A run stopped here already carries its stop notice; the service's own cancel event for it
      // (seen when the status poll attaches to the run while it winds down) must not add a second.
      const last = state.history[state.history.length - 1];
      const noted = last !== undefined && isStub(last) && last.runId === state.runId && state.runId !== null;
      return {
        ...state,
        status: "cancelled",
        currentStep: null,
        heartbeat: null,
        focusedSectionId: null,
        observing: false,
        source: null,
        history: noted ? state.history : [...state.history, turn("assistant", CANCELLED_STUB, env.at, state.runId)],
      };
    }
    case "step.start":
      return {
        ...state,
        currentStep: { id: String(event.stepId), name: text(event.name) ?? "", startedAt: env.now },
      };
    case "step.progress": {
      const step = state.currentStep;
      if (!step || step.id !== String(event.stepId)) return state;
      return { ...state, currentStep: { ...step, message: text(event.message) ?? undefined, progress: event.progress } };
    }
    case "step.complete": {
      const step = state.currentStep;
      if (!step || step.id !== String(event.stepId)) return state;
      return {
        ...state,
        currentStep: null,
        completedSteps: [
          ...state.completedSteps,
          { id: step.id, name: step.name, startedAt: step.startedAt, completedAt: env.now, result: event.result },
        ],
      };
    }
    case "focus.section":
      return {
        ...state,
        focusedSectionId: orNull(event.sectionId),
        focusedBlockId: orNull(event.blockId),
        focusedCitationRefId: orNull(event.citationRefId),
        focusPulse: state.focusPulse + 1,
      };
    case "unfocus.section":
      return state.focusedSectionId !== null && state.focusedSectionId === event.sectionId
        ? { ...state, focusedSectionId: null }
        : state;
    case "confirm.request": {
      const pending: PendingConfirm = {
        confirmId: String(event.confirmId ?? ""),
        message: text(event.message) ?? "",
        danger: event.danger === true,
        options: Array.isArray(event.options) ? (event.options as PendingConfirm["options"]) : [],
      };
      if (event.multiSelect === true) pending.multiSelect = true;
      return { ...state, pendingConfirm: pending };
    }
    case "confirm.resolved":
      return state.pendingConfirm && state.pendingConfirm.confirmId === event.confirmId
        ? { ...state, pendingConfirm: null }
        : state;
    case "thinking":
      return { ...state, thinking: text(event.text) };
    case "heartbeat":
      return { ...state, heartbeat: { turn: Number(event.turn) || 0, elapsedMs: Number(event.elapsedMs) || 0 } };
    case "run.reflecting":
      return { ...state, reflecting: true, heartbeat: null };
    case "reflect.result":
      return { ...state, reflecting: false, reflectReason: event.shouldContinue === true ? text(event.reason) : null };
    case "tool.preparing":
      return {
        ...state,
        heartbeat: null,
        tools: [
          ...state.tools,
          { callId: String(event.callId), toolName: String(event.toolName ?? ""), input: null, status: "preparing", startedAt: env.now },
        ],
      };
    case "tool.call": {
      const callId = String(event.callId);
      const index = state.tools.findIndex((t) => t.callId === callId && t.status === "preparing");
      const input = event.input ?? null;
      if (index === -1) {
        const record: ToolCallRecord = {
          callId,
          toolName: String(event.toolName ?? ""),
          input,
          status: "running",
          startedAt: env.now,
        };
        return { ...state, heartbeat: null, tools: [...state.tools, record] };
      }
      const tools = state.tools.slice();
      tools[index] = { ...tools[index], input, status: "running", startedAt: env.now };
      return { ...state, heartbeat: null, tools };
    }
    case "tool.result": {
      const index = state.tools.findIndex((t) => t.callId === String(event.callId));
      if (index === -1) return state;
      const tools = state.tools.slice();
      const record: ToolCallRecord = {
        ...tools[index],
        status: event.success === true ? "success" : "error",
        summary: text(event.summary) ?? undefined,
        completedAt: env.now,
      };
      if (typeof event.durationMs === "number") record.durationMs = event.durationMs;
      tools[index] = record;
      return { ...state, tools };
    }
    case "usage.update":
      return {
        ...state,
        usage: {
          promptTokens: Number(event.promptTokens) || 0,
          completionTokens: Number(event.completionTokens) || 0,
          totalTokens: Number(event.totalTokens) || 0,
        },
      };
    case "memory.updated": {
      const length = Number(event.length) || 0;
      const entry = { at: String(event.timestamp ?? "") };
      return event.kind === "project"
        ? { ...state, projectMemoryLength: length, lastMemoryUpdate: { ...state.lastMemoryUpdate, project: entry } }
        : { ...state, sessionMemoryLength: length, lastMemoryUpdate: { ...state.lastMemoryUpdate, session: entry } };
    }
    case "todos.update": {
      const snapshot = {
        at: String(event.timestamp ?? ""),
        todos: Array.isArray(event.todos) ? (event.todos as AgentRunState["todoSnapshots"][number]["todos"]) : [],
        ...(typeof event.runId === "string" ? { runId: event.runId } : {}),
      };
      return { ...state, todoSnapshots: [snapshot] };
    }
    default:
      return state;
  }
}

/** Whether an assistant turn is a stub recording how a run ended. */
export function isStub(turn: HistoryTurn): boolean {
  return turn.role === "assistant" && turn.content.startsWith("[") && turn.content.endsWith("]");
}

/** The chunk ids of running chunk tools, sorted; the editor marks these as being worked on. */
export function sectionsUnderWork(tools: readonly ToolCallRecord[]): string[] {
  const ids = new Set<string>();
  for (const t of tools) {
    if (t.status !== "running" || !CHUNK_WORK_TOOLS.has(t.toolName)) continue;
    const id = chunkIdOf(t.input);
    if (id) ids.add(id);
  }
  return [...ids].sort();
}

const CHUNK_WORK_TOOLS = new Set(["chunk_edit", "chunk_replace", "chunk_write", "chunk_remove", "chunk_read"]);

/** The chunk id named by a tool input: `id`, else `chunkId`, else `sectionId`. */
export function chunkIdOf(input: unknown): string | null {
  if (typeof input !== "object" || input === null) return null;
  const rec = input as Record<string, unknown>;
  for (const key of ["id", "chunkId", "sectionId"]) {
    const v = rec[key];
    if (typeof v === "string" && v !== "") return v;
  }
  return null;
}
