import { API_BASE, api, authHeaders } from "../../lib/api";
import { DevTraceLog } from "./devTraceLog";
import { dispatchDocumentEvent } from "./documentEvents";
import { readAgentStream } from "./readAgentStream";
import { CANCELLED_STUB, initialRunState, reduceAgentEvent } from "./runState";
import { SeenEventWindow } from "./seenEvents";
import type { AgentContext, AgentEvent, AgentRunState, DocumentChangeHandlers, HistoryTurn, TodoItem } from "./types";

export interface RunOptions {
  force?: boolean;
  silent?: boolean;
  resumeFromRunId?: string;
  source?: "keyboard" | "voice";
  yolo?: boolean;
}

/** What the controller needs from the page; tests pass their own. */
export interface ControllerDeps {
  fetch: typeof fetch;
  apiBase: string;
  /** Headers with the stored token (and the JSON type when asked), read at the moment of sending. */
  headers: (json: boolean) => Record<string, string>;
  now: () => number;
  /** Conversation requests through the service client. */
  popLastConversationStub: (paperId: string) => Promise<unknown>;
}

const defaultDeps = (): ControllerDeps => ({
  fetch: (input, init) => fetch(input, init),
  apiBase: API_BASE,
  headers: (json) => authHeaders({ json }),
  now: () => Date.now(),
  popLastConversationStub: (paperId) => api.popLastConversationStub(paperId),
});

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/**
 * The single owner of one editor page's agent run state: starts and observes runs, reads their
 * streams, cancels, confirms and keeps the conversation history.
 */
export class AgentRunController {
  private current: AgentRunState = initialRunState();
  private handle: AbortController | null = null;
  private handlers: DocumentChangeHandlers = {};
  private readonly listeners = new Set<(state: AgentRunState) => void>();
  private readonly superseded = new Set<string>();
  private readonly seen = new SeenEventWindow();
  private readonly deps: ControllerDeps;

  constructor(deps: Partial<ControllerDeps> = {}) {
    this.deps = { ...defaultDeps(), ...deps };
  }

  get state(): AgentRunState {
    return this.current;
  }

  /** Calls `listener` after every change of the run state; returns the function that stops it. */
  subscribe(listener: (state: AgentRunState) => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** The editor's latest document change handlers. */
  setHandlers(handlers: DocumentChangeHandlers): void {
    this.handlers = handlers;
  }

  /** Whether a request is in flight under the controller's handle. */
  get hasHandle(): boolean {
    return this.handle !== null;
  }

  private set(patch: Partial<AgentRunState> | ((s: AgentRunState) => AgentRunState)): void {
    this.current = typeof patch === "function" ? patch(this.current) : { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener(this.current);
  }

  private readonly seenCheck = (id: string) => this.seen.check(id);

  /** Applies one stream event: the document first, then the run state. */
  readonly applyEvent = (event: AgentEvent): void => {
    try {
      dispatchDocumentEvent(event, this.handlers);
    } catch (err) {
      // A failing screen update must not end the run stream; the state still follows the run.
      console.error("[agent] document change handler threw:", err);
    }
    const now = this.deps.now();
    this.set((s) =>
      reduceAgentEvent(s, event, {
        now,
        at: new Date(now).toISOString(),
        takeSuperseded: (runId) => this.superseded.delete(runId),
      }),
    );
  };

  private release(mine: AbortController): void {
    if (this.handle === mine) this.handle = null;
  }

  /** Starts a run and reads its stream; completes when the stream ends; never fails. */
  async run(text: string, context: AgentContext, options: RunOptions = {}): Promise<void> {
    const { force = false, silent = false, resumeFromRunId, source = "keyboard", yolo = false } = options;
    const mine = new AbortController();
    this.handle = mine;
    const headers = this.deps.headers(true);
    DevTraceLog.push("api", "POST /ai/agent/stream", {
      instruction: text,
      hasContext: Boolean(context),
      force,
      silent,
      resumeFromRunId,
      yolo,
    });
    const body: Record<string, unknown> = { text, context, force, silent, source, yolo };
    if (resumeFromRunId) body.resumeFromRunId = resumeFromRunId;
    let handedOn = false;
    try {
      const response = await this.deps.fetch(`${this.deps.apiBase}/ai/agent/stream`, {
        method: "POST",
        headers,
        body: JSON.stringify(body),
        signal: mine.signal,
      });
      if (response.status === 409) {
        handedOn = true;
        void this.observe(context.paperId, mine);
        return;
      }
      if (!response.ok || !response.body) throw new Error("Agent request failed");
      const terminated = await readAgentStream(response.body, this.applyEvent, this.seenCheck, mine.signal);
      if (!terminated && this.current.status === "running") {
        this.set({ status: "error", error: "Agent stream ended unexpectedly", currentStep: null });
      }
    } catch (err) {
      if (mine.signal.aborted) this.set({ status: "cancelled" });
      else this.set({ status: "error", error: errorText(err) });
    } finally {
      if (!handedOn) this.release(mine);
    }
  }

  /** Attaches to the paper's active run as observer and reads its stream. */
  async observe(paperId: string, handedOn?: AbortController): Promise<void> {
    const mine = handedOn ?? new AbortController();
    this.handle = mine;
    this.set({ observing: true, status: "running" });
    DevTraceLog.push("api", "GET /ai/agent/observe", { paperId });
    try {
      const response = await this.deps.fetch(`${this.deps.apiBase}/ai/agent/observe/${paperId}`, {
        headers: this.deps.headers(false),
        signal: mine.signal,
      });
      if (!response.ok || !response.body) {
        this.set({ observing: false, status: "idle" });
        return;
      }
      const terminated = await readAgentStream(response.body, this.applyEvent, this.seenCheck, mine.signal);
      if (!terminated && this.current.status === "running") {
        this.set({ observing: false, status: "idle", currentStep: null });
      }
    } catch {
      if (!mine.signal.aborted) this.set({ observing: false, status: "idle" });
    } finally {
      this.release(mine);
    }
  }

  /** Stops reading the observed stream; the status poll may attach again later. */
  stopObserving(): void {
    const handle = this.handle;
    this.handle = null;
    handle?.abort();
    this.set({ observing: false, status: "idle", source: null, currentStep: null, heartbeat: null });
  }

  /** Stops the run being shown, locally and on the service. */
  async cancel(paperId: string): Promise<void> {
    this.handle?.abort();
    try {
      await this.deps.fetch(`${this.deps.apiBase}/ai/agent/cancel`, {
        method: "POST",
        headers: this.deps.headers(true),
        body: JSON.stringify({ paperId }),
      });
    } catch {
      // The local stop stands whatever the service answers.
    }
    this.set((s) => {
      const last = s.history[s.history.length - 1];
      const alreadyStub = last !== undefined && last.role === "assistant" && last.content.startsWith("[");
      const history = alreadyStub ? s.history : [...s.history, stubTurn(CANCELLED_STUB, s.runId)];
      return { ...s, status: "cancelled", currentStep: null, focusedSectionId: null, history };
    });
  }

  /** Answers the pending confirmation; without one nothing is sent. */
  async confirm(optionId: string): Promise<void> {
    const pending = this.current.pendingConfirm;
    if (!pending) return;
    this.set({ pendingConfirm: null });
    try {
      const response = await this.deps.fetch(`${this.deps.apiBase}/ai/agent/confirm`, {
        method: "POST",
        headers: this.deps.headers(true),
        body: JSON.stringify({ confirmId: pending.confirmId, optionId }),
      });
      if (!response.ok) throw new Error(`API error: ${response.status}`);
    } catch (err) {
      console.error("Confirm failed:", err);
    }
  }

  setHistory(history: HistoryTurn[]): void {
    this.set({ history });
  }

  /** Empties history, task plan and tool list for a fresh conversation. */
  clearHistory(): void {
    this.set({ history: [], todoSnapshots: [], tools: [], thinking: null, pendingConfirm: null, error: null });
  }

  /** Shows a task plan loaded with the paper; an empty list changes nothing. */
  seedTodos(todos: TodoItem[]): void {
    if (todos.length === 0) return;
    this.set({ todoSnapshots: [{ at: new Date(this.deps.now()).toISOString(), todos }] });
  }

  seedMemory(projectLength: number, sessionLength: number): void {
    this.set({ projectMemoryLength: projectLength, sessionMemoryLength: sessionLength });
  }

  /** Removes a trailing stop notice. */
  popLastAssistantStub(): void {
    const last = this.current.history[this.current.history.length - 1];
    if (last && last.role === "assistant" && last.content.startsWith("[") && last.content.endsWith("]")) {
      this.set({ history: this.current.history.slice(0, -1) });
    }
  }

  /** Records that a new instruction replaces this run. */
  markSuperseded(runId: string | null): void {
    if (runId) this.superseded.add(runId);
  }

  /** Sends the yolo switch for the running run of a paper; failures are ignored. */
  async sendYolo(paperId: string, yolo: boolean): Promise<void> {
    try {
      await this.deps.fetch(`${this.deps.apiBase}/ai/agent/yolo`, {
        method: "POST",
        headers: this.deps.headers(true),
        body: JSON.stringify({ paperId, yolo }),
      });
    } catch {
      // The flag still applies to every later run request.
    }
  }

  /** Asks whether a run is active on the paper; null when the answer cannot be read. */
  async fetchActive(paperId: string, token: string): Promise<boolean | null> {
    try {
      const response = await this.deps.fetch(`${this.deps.apiBase}/ai/agent/status/${paperId}`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      const answer: unknown = JSON.parse(await response.text());
      return typeof answer === "object" && answer !== null && (answer as { active?: unknown }).active === true;
    } catch {
      return null;
    }
  }

  /** Resumes a run that ended early, without a second user turn. */
  async resume(instruction: string, runId: string | undefined, context: AgentContext, yolo: boolean): Promise<void> {
    this.popLastAssistantStub();
    if (context.paperId) {
      this.deps.popLastConversationStub(context.paperId).catch(() => {});
    }
    const { selectedChunkId: _a, selectedText: _b, ...withoutSelection } = context;
    void _a;
    void _b;
    await this.run(instruction, withoutSelection, {
      force: false,
      silent: true,
      resumeFromRunId: runId,
      source: "keyboard",
      yolo,
    });
  }
}

function stubTurn(content: string, runId: string | null): HistoryTurn {
  const turn: HistoryTurn = { role: "assistant", content, at: new Date().toISOString() };
  if (runId) turn.runId = runId;
  return turn;
}
