import { api, readToken } from "../../lib/api";
import { RESUME_INSTRUCTIONS, type StopKind } from "./conversation";
import { AgentRunController } from "./controller";
import type { AgentContext, AgentRunState, HistoryTurn, TodoItem } from "./types";

export const STATUS_POLL_MS = 3000;
const PROGRESS_RESET_MS = 600;

/** Timers and service calls the session uses; tests pass their own. */
export interface SessionDeps {
  setTimeout: (cb: () => void, ms: number) => unknown;
  clearTimeout: (id: unknown) => void;
  setInterval: (cb: () => void, ms: number) => unknown;
  clearInterval: (id: unknown) => void;
  readToken: () => string | null;
  getConversation: (paperId: string) => Promise<{ turns?: unknown }>;
  clearConversation: (paperId: string) => Promise<unknown>;
}

const defaultDeps = (): SessionDeps => ({
  setTimeout: (cb, ms) => window.setTimeout(cb, ms),
  clearTimeout: (id) => window.clearTimeout(id as number),
  setInterval: (cb, ms) => window.setInterval(cb, ms),
  clearInterval: (id) => window.clearInterval(id as number),
  readToken,
  getConversation: (paperId) => api.getConversation<{ turns?: unknown }>(paperId),
  clearConversation: (paperId) => api.clearConversation(paperId),
});

/** The editor's side of the agent: sending, resuming, yolo, the progress bar and the status poll. */
export class AgentSession {
  readonly controller: AgentRunController;
  private readonly deps: SessionDeps;
  private paperId: string | null = null;
  private yoloFlag = false;
  private watchingFlag = false;
  private sendCounter = 0;
  private progress = 0;
  private progressReset: unknown = null;
  private poll: unknown = null;
  private pollGeneration = 0;
  private lastStatus: AgentRunState["status"];
  private lastObserving: boolean;
  private readonly listeners = new Set<() => void>();
  private readonly stopFollowing: () => void;

  constructor(controller = new AgentRunController(), deps: Partial<SessionDeps> = {}) {
    this.controller = controller;
    this.deps = { ...defaultDeps(), ...deps };
    this.lastStatus = controller.state.status;
    this.lastObserving = controller.state.observing;
    this.stopFollowing = controller.subscribe((s) => {
      if (s.status !== this.lastStatus || s.observing !== this.lastObserving) {
        this.lastStatus = s.status;
        this.lastObserving = s.observing;
        this.watchingFlag = s.status === "running" || s.observing;
      }
    });
  }

  get yolo(): boolean {
    return this.yoloFlag;
  }
  get watching(): boolean {
    return this.watchingFlag;
  }
  get sendProgress(): number {
    return this.progress;
  }
  get openPaperId(): string | null {
    return this.paperId;
  }

  /** Calls `listener` when the yolo flag or the send progress changes. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const l of [...this.listeners]) l();
  }

  private setProgress(value: number): void {
    this.progress = value;
    this.notify();
  }

  /** A paper was opened: load its conversation and start polling for runs started elsewhere. */
  openPaper(paperId: string): void {
    this.closePaper();
    this.paperId = paperId;
    const generation = this.pollGeneration;
    this.deps
      .getConversation(paperId)
      .then((answer) => {
        if (generation !== this.pollGeneration) return;
        this.controller.setHistory(Array.isArray(answer?.turns) ? (answer.turns as HistoryTurn[]) : []);
      })
      .catch(() => {});
    this.startStatusPoll(paperId);
  }

  /** The paper record loaded: seed the task plan and the memory sizes. */
  paperLoaded(paper: { todos?: unknown; projectMemory?: unknown; sessionMemory?: unknown }): void {
    if (Array.isArray(paper.todos) && paper.todos.length > 0) this.controller.seedTodos(paper.todos as TodoItem[]);
    const len = (v: unknown) => (typeof v === "string" ? v.length : 0);
    this.controller.seedMemory(len(paper.projectMemory), len(paper.sessionMemory));
  }

  /** The paper changed or the editor closed: stop the poll and clear the watching flag. */
  closePaper(): void {
    if (this.poll !== null) this.deps.clearInterval(this.poll);
    this.poll = null;
    this.pollGeneration++;
    this.watchingFlag = false;
    this.paperId = null;
  }

  dispose(): void {
    this.closePaper();
    this.stopFollowing();
    if (this.progressReset !== null) this.deps.clearTimeout(this.progressReset);
  }

  private startStatusPoll(paperId: string): void {
    const token = this.deps.readToken();
    if (!token) return;
    const generation = this.pollGeneration;
    const tick = () => {
      if (generation !== this.pollGeneration || this.watchingFlag) return;
      void this.controller.fetchActive(paperId, token).then((active) => {
        if (generation !== this.pollGeneration || this.watchingFlag || active !== true) return;
        this.watchingFlag = true;
        void this.controller.observe(paperId);
      });
    };
    this.poll = this.deps.setInterval(tick, STATUS_POLL_MS);
    tick();
  }

  /** Sends an instruction; a running run of this editor is superseded. */
  async send(text: string, buildContext: () => AgentContext, source: "keyboard" | "voice" = "keyboard"): Promise<void> {
    if (!text) return;
    const n = ++this.sendCounter;
    if (this.progressReset !== null) this.deps.clearTimeout(this.progressReset);
    this.progressReset = null;
    this.setProgress(15);
    this.setProgress(30);
    const context = buildContext();
    this.setProgress(40);
    const state = this.controller.state;
    let force = false;
    if (state.status === "running") {
      this.controller.markSuperseded(state.runId);
      force = true;
    }
    await this.controller.run(text, context, { force, silent: false, source, yolo: this.yoloFlag });
    if (n !== this.sendCounter) return;
    this.setProgress(100);
    this.progressReset = this.deps.setTimeout(() => {
      if (n === this.sendCounter) this.setProgress(0);
    }, PROGRESS_RESET_MS);
  }

  /** Resumes after a stop notice of the given kind. */
  async resume(kind: StopKind, runId: string | undefined, context: AgentContext): Promise<void> {
    await this.controller.resume(RESUME_INSTRUCTIONS[kind], runId, context, this.yoloFlag);
  }

  /** Clears the conversation here and on the service. */
  newConversation(): void {
    this.controller.clearHistory();
    if (this.paperId) this.deps.clearConversation(this.paperId).catch(() => {});
  }

  /** Switches confirmations off or on; a running run follows at once. */
  setYolo(value: boolean): void {
    this.yoloFlag = value;
    this.notify();
    if (this.controller.state.status === "running" && this.paperId) void this.controller.sendYolo(this.paperId, value);
  }

  /** Escape while a run is running cancels it (also an observed one). Answers whether it acted. */
  escape(): boolean {
    if (this.controller.state.status !== "running" || !this.paperId) return false;
    void this.controller.cancel(this.paperId);
    return true;
  }
}
