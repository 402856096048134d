import { useEffect, useState } from "preact/hooks";
import { onNextTask } from "../../lib/nextTask";
import type { EditorBridge } from "../editorbridge";
import { AgentSession } from "./agentSession";
import { sectionsUnderWork } from "./runState";
import type { AgentRunState } from "./types";

/**
 * The agent's life on one editor page: the session, the editor it drives, and the few view
 * facts the panel, the run controls and the trace viewer share.
 */
export class AgentRuntime {
  readonly session: AgentSession;
  private bridgeRef: EditorBridge | null = null;
  private paperId: string | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly detach: (() => void)[] = [];
  private lastRun = "";
  private lastTools: AgentRunState["tools"] | null = null;
  private lastWorking = "";
  private notifyQueued = false;
  inspectRunId: string | null = null;
  threadWidth = 380;
  composerText = "";

  constructor(session = new AgentSession()) {
    this.session = session;
    this.detach.push(session.controller.subscribe((s) => this.onState(s)));
    this.detach.push(session.subscribe(() => this.notify()));
  }

  get bridge(): EditorBridge | null {
    return this.bridgeRef;
  }

  get state(): AgentRunState {
    return this.session.controller.state;
  }

  /** Connects the editor: its handlers, its paper id and the run facts it draws. */
  attach(bridge: EditorBridge): void {
    if (this.bridgeRef === bridge) return;
    this.bridgeRef = bridge;
    this.session.controller.setHandlers(bridge.handlers);
    const store = bridge.services.store;
    const follow = () => {
      const id = store.get().paperId;
      if (id === this.paperId) return;
      this.paperId = id;
      if (id) this.session.openPaper(id);
      else this.session.closePaper();
      this.notify();
    };
    this.detach.push(store.subscribe(follow));
    follow();
    this.lastRun = "";
    this.lastTools = null;
    this.lastWorking = "";
    this.onState(this.state);
  }

  get openPaperId(): string | null {
    return this.paperId;
  }

  private onState(s: AgentRunState): void {
    const bridge = this.bridgeRef;
    if (bridge) {
      const run = `${s.status}|${s.observing}|${s.source}`;
      if (run !== this.lastRun) {
        this.lastRun = run;
        bridge.setRun({ status: s.status, observing: s.observing, source: s.source });
      }
      if (s.tools !== this.lastTools) {
        this.lastTools = s.tools;
        const ids = sectionsUnderWork(s.tools);
        const working = ids.join("\n");
        if (working !== this.lastWorking) {
          this.lastWorking = working;
          bridge.setWorkingChunks(new Set(ids));
        }
      }
    }
    this.notifySoon();
  }

  /**
   * A run changes its state with every event, hundreds of times when a backlog of events arrives
   * at once; the panel draws the state once those are applied, in a task of its own, ahead of the
   * frame that paints it rather than inside it.
   */
  private notifySoon(): void {
    if (this.notifyQueued) return;
    this.notifyQueued = true;
    onNextTask(() => {
      this.notifyQueued = false;
      this.notify();
    });
  }

  setComposerText(text: string): void {
    this.composerText = text;
    this.notify();
  }

  /** Resizes the thread panel; the editor keeps its column as wide. */
  setThreadWidth(width: number): void {
    this.threadWidth = width;
    this.bridgeRef?.setThreadWidth(width);
    this.notify();
  }

  inspect(runId: string | null): void {
    this.inspectRunId = runId;
    this.notify();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const l of [...this.listeners]) l();
  }

  dispose(): void {
    for (const d of this.detach.splice(0)) d();
    this.session.dispose();
  }
}

let pageRuntime: AgentRuntime | null = null;

/** The page's one agent runtime, created on first use. */
export function agentRuntime(): AgentRuntime {
  if (!pageRuntime) pageRuntime = new AgentRuntime();
  return pageRuntime;
}

/** Re-renders the caller whenever anything in the runtime changes. */
export function useAgentRuntime(runtime: AgentRuntime = agentRuntime()): AgentRuntime {
  const [, setTick] = useState(0);
  useEffect(() => runtime.subscribe(() => setTick((n) => n + 1)), [runtime]);
  return runtime;
}
