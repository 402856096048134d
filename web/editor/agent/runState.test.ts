import { describe, expect, it } from "vitest";
import { errorStub, initialRunState, isStepLimitError, reduceAgentEvent, sectionsUnderWork, type ReduceEnv } from "./runState";
import type { AgentEvent, AgentRunState, ToolCallRecord } from "./types";

const AT = "2026-01-01T10:00:00.000Z";

function env(superseded: Set<string> = new Set(), now = 1000): ReduceEnv {
  return {
    now,
    at: AT,
    takeSuperseded: (id) => superseded.delete(id),
  };
}

function apply(state: AgentRunState, ...events: AgentEvent[]): AgentRunState {
  return events.reduce((s, e) => reduceAgentEvent(s, e, env()), state);
}

const running = (over: Partial<AgentRunState> = {}): AgentRunState => ({
  ...initialRunState(),
  runId: "r1",
  status: "running",
  ...over,
});

describe("table A: run life events", () => {
  it("run.start resets the per-run fields and keeps focus, usage, observing and the plan", () => {
    const before: AgentRunState = {
      ...initialRunState(),
      status: "complete",
      tools: [{ callId: "c", toolName: "x", input: null, status: "success", startedAt: 1 }],
      completedSteps: [{ id: "s", name: "n", startedAt: 1, completedAt: 2, result: null }],
      summary: "old",
      error: "e",
      pendingConfirm: { confirmId: "c", message: "m", danger: false, options: [] },
      thinking: "t",
      heartbeat: { turn: 1, elapsedMs: 5 },
      reflectReason: "r",
      reflecting: true,
      currentStep: { id: "s1", name: "step", startedAt: 3 },
      focusedSectionId: "sec",
      usage: { promptTokens: 1, completionTokens: 2, totalTokens: 3 },
      observing: true,
      todoSnapshots: [{ at: AT, todos: [] }],
    };
    const after = reduceAgentEvent(before, { type: "run.start", runId: "r2", instruction: "Write" }, env(new Set(), 777));
    expect(after).toMatchObject({
      runId: "r2",
      instruction: "Write",
      status: "running",
      runStartedAt: 777,
      tools: [],
      completedSteps: [],
      summary: null,
      error: null,
      pendingConfirm: null,
      thinking: null,
      heartbeat: null,
      reflectReason: null,
      reflecting: false,
      source: "web",
      currentStep: before.currentStep,
      focusedSectionId: "sec",
      usage: before.usage,
      observing: true,
      todoSnapshots: before.todoSnapshots,
    });
    expect(after.history).toEqual([{ role: "user", content: "Write", at: AT, runId: "r2" }]);
  });

  it.each([
    { name: "source from the event", event: { source: "cli" }, source: "cli", turns: 1 },
    { name: "empty source reads web", event: { source: "" }, source: "web", turns: 1 },
    { name: "silent adds no user turn", event: { silent: true }, source: "web", turns: 0 },
  ])("run.start: $name", ({ event, source, turns }) => {
    const s = apply(initialRunState(), { type: "run.start", runId: "r", instruction: "i", ...event });
    expect(s.source).toBe(source);
    expect(s.history).toHaveLength(turns);
  });

  it("run.start adds no second user turn for a run already in the history", () => {
    const s = apply(
      { ...initialRunState(), history: [{ role: "user", content: "i", at: "x", runId: "r" }] },
      { type: "run.start", runId: "r", instruction: "i" },
    );
    expect(s.history).toHaveLength(1);
  });

  it("run.complete appends the reply once per run", () => {
    const s = apply(running({ observing: true, source: "cli", heartbeat: { turn: 1, elapsedMs: 1 }, focusedSectionId: "a" }), {
      type: "run.complete",
      summary: "**Done**",
    });
    expect(s).toMatchObject({ status: "complete", summary: "**Done**", observing: false, source: null, heartbeat: null, focusedSectionId: null });
    expect(s.history).toEqual([{ role: "assistant", content: "**Done**", at: AT, runId: "r1" }]);
    const again = apply(s, { type: "run.complete", summary: "again" });
    expect(again.history).toHaveLength(1);
  });

  it("run.complete without a summary records an empty reply rather than a missing one", () => {
    const s = apply(running(), { type: "run.complete" });
    expect(s.summary).toBeNull();
    expect(s.history).toEqual([{ role: "assistant", content: "", at: AT, runId: "r1" }]);
  });

  it.each([
    { error: "Run reached 30 turns without finishing", stub: "[stopped: reached step limit]" },
    { error: "REACHED 1 TURN  WITHOUT\tFINISHING early", stub: "[stopped: reached step limit]" },
    { error: "reached many turns without finishing", stub: "[error: reached many turns without finishing]" },
    { error: "Model unavailable", stub: "[error: Model unavailable]" },
  ])("run.error '$error' appends $stub every time", ({ error, stub }) => {
    const s = apply(running({ observing: true }), { type: "run.error", error }, { type: "run.error", error });
    expect(s).toMatchObject({ status: "error", error, observing: false, source: null, currentStep: null });
    expect(s.history.map((t) => t.content)).toEqual([stub, stub]);
    expect(s.history[0].runId).toBe("r1");
  });
});

describe("cancel events and the superseded set", () => {
  it("cancel of the shown run marks it cancelled with a stub", () => {
    const s = reduceAgentEvent(running({ observing: true, source: "cli" }), { type: "run.cancel", runId: "r1" }, env());
    expect(s).toMatchObject({ status: "cancelled", observing: false, source: null });
    expect(s.history.map((t) => t.content)).toEqual(["[cancelled by user before completing]"]);
  });

  it.each([
    { name: "a stop notice of this run already last", last: { role: "assistant" as const, content: "[cancelled by user before completing]", at: "t", runId: "r1" }, stubs: 1 },
    { name: "a stop notice of another run last", last: { role: "assistant" as const, content: "[cancelled by user before completing]", at: "t", runId: "r0" }, stubs: 2 },
    { name: "a reply of this run last", last: { role: "assistant" as const, content: "Done", at: "t", runId: "r1" }, stubs: 1 },
  ])("cancel event after $name", ({ last, stubs }) => {
    const s = reduceAgentEvent(running({ history: [last] }), { type: "run.cancel", runId: "r1" }, env());
    expect(s.status).toBe("cancelled");
    expect(s.history.filter((t) => t.content === "[cancelled by user before completing]")).toHaveLength(stubs);
  });

  it("cancel of another run changes nothing", () => {
    const before = running();
    expect(reduceAgentEvent(before, { type: "run.cancel", runId: "other" }, env())).toBe(before);
  });

  it("a superseded run's cancel after the new run's start changes nothing and leaves the set", () => {
    const set = new Set(["r1"]);
    const started = reduceAgentEvent(running(), { type: "run.start", runId: "r2", instruction: "new" }, env(set));
    const s = reduceAgentEvent(started, { type: "run.cancel", runId: "r1" }, env(set));
    expect(s).toBe(started);
    expect(set.has("r1")).toBe(false);
  });

  it("a superseded run's cancel before the new start clears step, heartbeat and focus but stays running", () => {
    const set = new Set(["r1"]);
    const s = reduceAgentEvent(
      running({ currentStep: { id: "s", name: "n", startedAt: 1 }, heartbeat: { turn: 1, elapsedMs: 2 }, focusedSectionId: "a" }),
      { type: "run.cancel", runId: "r1" },
      env(set),
    );
    expect(s).toMatchObject({ status: "running", currentStep: null, heartbeat: null, focusedSectionId: null, history: [] });
  });
});

describe("table A: steps, focus, confirmations, reasoning", () => {
  const step = { id: "s1", name: "Draft", startedAt: 1000 };
  it.each<{ name: string; from: Partial<AgentRunState>; event: AgentEvent; expect: Partial<AgentRunState> }>([
    { name: "step.start", from: {}, event: { type: "step.start", stepId: "s1", name: "Draft" }, expect: { currentStep: step } },
    {
      name: "step.progress on the current step",
      from: { currentStep: step },
      event: { type: "step.progress", stepId: "s1", message: "half", progress: 50 },
      expect: { currentStep: { ...step, message: "half", progress: 50 } },
    },
    { name: "step.progress on another step", from: { currentStep: step }, event: { type: "step.progress", stepId: "zz", message: "x" }, expect: { currentStep: step } },
    {
      name: "step.complete",
      from: { currentStep: step },
      event: { type: "step.complete", stepId: "s1", result: { ok: 1 } },
      expect: { currentStep: null, completedSteps: [{ id: "s1", name: "Draft", startedAt: 1000, completedAt: 1000, result: { ok: 1 } }] },
    },
    { name: "step.complete of another step", from: { currentStep: step }, event: { type: "step.complete", stepId: "x" }, expect: { currentStep: step, completedSteps: [] } },
    {
      name: "focus.section",
      from: { focusPulse: 2, focusedBlockId: "old" },
      event: { type: "focus.section", sectionId: "a", citationRefId: "ref" },
      expect: { focusedSectionId: "a", focusedBlockId: null, focusedCitationRefId: "ref", focusPulse: 3 },
    },
    {
      name: "unfocus.section of the focused section",
      from: { focusedSectionId: "a", focusedBlockId: "b" },
      event: { type: "unfocus.section", sectionId: "a" },
      expect: { focusedSectionId: null, focusedBlockId: "b" },
    },
    { name: "unfocus.section of another", from: { focusedSectionId: "a" }, event: { type: "unfocus.section", sectionId: "z" }, expect: { focusedSectionId: "a" } },
    {
      name: "confirm.request single",
      from: {},
      event: { type: "confirm.request", confirmId: "c1", message: "Delete?", danger: true, options: [{ id: "y", label: "Yes" }], multiSelect: false },
      expect: { pendingConfirm: { confirmId: "c1", message: "Delete?", danger: true, options: [{ id: "y", label: "Yes" }] } },
    },
    {
      name: "confirm.request multiple",
      from: {},
      event: { type: "confirm.request", confirmId: "c1", message: "Pick", options: [], multiSelect: true },
      expect: { pendingConfirm: { confirmId: "c1", message: "Pick", danger: false, options: [], multiSelect: true } },
    },
    {
      name: "confirm.resolved of the pending one",
      from: { pendingConfirm: { confirmId: "c1", message: "", danger: false, options: [] } },
      event: { type: "confirm.resolved", confirmId: "c1" },
      expect: { pendingConfirm: null },
    },
    {
      name: "confirm.resolved of another",
      from: { pendingConfirm: { confirmId: "c1", message: "", danger: false, options: [] } },
      event: { type: "confirm.resolved", confirmId: "c2" },
      expect: { pendingConfirm: { confirmId: "c1", message: "", danger: false, options: [] } },
    },
    { name: "thinking", from: {}, event: { type: "thinking", text: "hmm" }, expect: { thinking: "hmm" } },
    { name: "heartbeat", from: {}, event: { type: "heartbeat", turn: 3, elapsedMs: 4200 }, expect: { heartbeat: { turn: 3, elapsedMs: 4200 } } },
    { name: "run.reflecting", from: { heartbeat: { turn: 1, elapsedMs: 1 } }, event: { type: "run.reflecting" }, expect: { reflecting: true, heartbeat: null } },
    { name: "reflect.result continue", from: { reflecting: true }, event: { type: "reflect.result", shouldContinue: true, reason: "more" }, expect: { reflecting: false, reflectReason: "more" } },
    { name: "reflect.result stop", from: { reflecting: true, reflectReason: "x" }, event: { type: "reflect.result", shouldContinue: false, reason: "done" }, expect: { reflecting: false, reflectReason: null } },
    { name: "usage.update", from: {}, event: { type: "usage.update", promptTokens: 10, completionTokens: 2, totalTokens: 12 }, expect: { usage: { promptTokens: 10, completionTokens: 2, totalTokens: 12 } } },
    {
      name: "memory.updated project",
      from: {},
      event: { type: "memory.updated", kind: "project", length: 512, timestamp: "t1" },
      expect: { projectMemoryLength: 512, sessionMemoryLength: 0, lastMemoryUpdate: { project: { at: "t1" }, session: null } },
    },
    {
      name: "memory.updated session",
      from: {},
      event: { type: "memory.updated", kind: "session", length: 9, timestamp: "t2" },
      expect: { sessionMemoryLength: 9, lastMemoryUpdate: { project: null, session: { at: "t2" } } },
    },
    {
      name: "todos.update replaces the plan",
      from: { todoSnapshots: [{ at: "a", todos: [] }] },
      event: { type: "todos.update", timestamp: "b", todos: [{ id: "1", content: "x", status: "done" }], runId: "r1" },
      expect: { todoSnapshots: [{ at: "b", todos: [{ id: "1", content: "x", status: "done" }], runId: "r1" }] },
    },
    { name: "unknown type", from: { thinking: "keep" }, event: { type: "section.add", section: {} }, expect: { thinking: "keep" } },
  ])("$name", ({ from, event, expect: want }) => {
    const s = reduceAgentEvent(running(from), event, env());
    expect(s).toMatchObject(want);
  });
});

describe("table A: tool records", () => {
  const rec = (over: Partial<ToolCallRecord>): ToolCallRecord => ({ callId: "c1", toolName: "chunk_edit", input: null, status: "preparing", startedAt: 1000, ...over });

  it("preparing, call and result move one record along", () => {
    const s = apply(
      running({ heartbeat: { turn: 1, elapsedMs: 1 } }),
      { type: "tool.preparing", callId: "c1", toolName: "chunk_edit" },
      { type: "tool.call", callId: "c1", toolName: "chunk_edit", input: { id: "a" } },
      { type: "tool.result", callId: "c1", success: true, summary: "ok", durationMs: 42 },
    );
    expect(s.heartbeat).toBeNull();
    expect(s.tools).toEqual([rec({ input: { id: "a" }, status: "success", summary: "ok", completedAt: 1000, durationMs: 42 })]);
  });

  it.each([
    { name: "a call without preparing appends a running record", events: [{ type: "tool.call", callId: "c1", toolName: "x", input: 1 }], statuses: ["running"] },
    {
      name: "a second call for a running id appends another record",
      events: [
        { type: "tool.call", callId: "c1", toolName: "x" },
        { type: "tool.call", callId: "c1", toolName: "x" },
      ],
      statuses: ["running", "running"],
    },
    { name: "a result without a record changes nothing", events: [{ type: "tool.result", callId: "zz", success: true }], statuses: [] },
    {
      name: "a failed result marks error and keeps durationMs unset when not a number",
      events: [
        { type: "tool.call", callId: "c1", toolName: "x" },
        { type: "tool.result", callId: "c1", success: false, durationMs: "5" },
      ],
      statuses: ["error"],
    },
  ])("$name", ({ events, statuses }) => {
    const s = apply(running(), ...(events as AgentEvent[]));
    expect(s.tools.map((t) => t.status)).toEqual(statuses);
    for (const t of s.tools) expect(t).not.toHaveProperty("durationMs");
  });

  it("sections under work are the running chunk tools' ids, sorted", () => {
    const tools = [
      rec({ callId: "1", toolName: "chunk_edit", status: "running", input: { id: "b" } }),
      rec({ callId: "2", toolName: "chunk_write", status: "running", input: { chunkId: "a" } }),
      rec({ callId: "3", toolName: "chunk_remove", status: "success", input: { id: "c" } }),
      rec({ callId: "4", toolName: "file_read", status: "running", input: { id: "d" } }),
      rec({ callId: "5", toolName: "chunk_read", status: "running", input: { id: "", sectionId: "e" } }),
    ];
    expect(sectionsUnderWork(tools)).toEqual(["a", "b", "e"]);
  });
});

describe("step-limit pattern", () => {
  it.each([
    ["Run reached 30 turns without finishing", true],
    ["run REACHED 1 turn without FINISHING", true],
    ["reached 30 turns without finish", false],
    ["reached turns without finishing", false],
    ["reached 30 steps without finishing", false],
    ["x reached\n12\nturns\nwithout\nfinishing y", true],
  ])("%s → %s", (text, hit) => {
    expect(isStepLimitError(text)).toBe(hit);
    expect(errorStub(text)).toBe(hit ? "[stopped: reached step limit]" : `[error: ${text}]`);
  });
});
