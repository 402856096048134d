import { useEffect, useRef, useState } from "preact/hooks";
import { afterLayout } from "../afterLayout";
import { AgentAvatar } from "./AgentAvatar";
import { Composer, type ComposerProps } from "./Composer";
import { ContextMeter } from "./ContextMeter";
import { conversationItems, type StopKind } from "./conversation";
import { AssistantTurn, TaskPlanCard, UserTurn } from "./ConversationTurns";
import { useNow } from "./hooks";
import { LiveRunCard, useLiveReply } from "./LiveRunCard";
import { MemoryStrip } from "./MemoryStrip";
import { RefReadingCard } from "./RefReadingCard";
import { headerStatus } from "./texts";
import type { LabelContext } from "./toolLabels";
import type { AgentRunState, RefFetchEvent } from "./types";
import "./agent.css";

export const PANEL_MIN_WIDTH = 300;
export const PANEL_MAX_WIDTH = 560;
export const PANEL_DEFAULT_WIDTH = 380;
const STICK_DISTANCE = 120;

export interface ThreadPanelProps {
  state: AgentRunState;
  paperId: string | null;
  refFetchEvents: readonly RefFetchEvent[];
  yoloMode: boolean;
  labelCtx?: LabelContext;
  width: number;
  onWidthChange?: (width: number) => void;
  focusHidden: boolean;
  composer: ComposerProps;
  onCancel: () => void;
  onConfirm: (optionId: string) => void;
  onInspectRun: (runId: string) => void;
  onResumeRun: (kind: StopKind, runId: string | undefined) => void;
  onNewSession: () => void;
  onOpenProjectMemory: () => void;
  onToggleYolo: (value: boolean) => void;
  /** The spoken-replies diagnostic strip and silent-mode toggle, when the editor provides them. */
  diagnostics?: preact.ComponentChildren;
  silentToggle?: preact.ComponentChildren;
}

/** The thread in which the user talks to the writing agent and watches it work. */
export function ThreadPanel(props: ThreadPanelProps) {
  const { state } = props;
  const running = state.status === "running";
  const items = conversationItems(state.history, state.todoSnapshots);
  const now = useNow(30000);
  const liveText = useLiveReply();
  const body = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const sticks = useRef(true);

  const onScroll = () => {
    const el = body.current;
    if (el) sticks.current = el.scrollHeight - el.scrollTop - el.clientHeight < STICK_DISTANCE;
  };

  // Structural changes scroll smoothly; any other growth jumps. The new height is read after the
  // layout the browser makes anyway for the next paint instead of forcing one per event.
  useEffect(() => {
    const el = body.current;
    if (!el || !sticks.current) return;
    return afterLayout(() => el.scrollTo({ top: el.scrollHeight, behavior: "smooth" }));
  }, [state.history.length, state.tools.length, state.status, state.todoSnapshots.length]);

  useEffect(() => {
    const el = body.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (sticks.current) el.scrollTop = el.scrollHeight;
    });
    observer.observe(inner);
    return () => observer.disconnect();
  }, []);

  const lastTurnIndex = state.history.length - 1;
  return (
    <aside
      class={`qa-panel${props.yoloMode ? " qa-panel-yolo" : ""}${props.focusHidden ? " qa-panel-hidden" : ""}`}
      style={{ width: props.width }}
      aria-hidden={props.focusHidden}
      data-testid="thread-panel"
    >
      {!props.focusHidden && props.onWidthChange && <ResizeEdge width={props.width} onChange={props.onWidthChange} />}
      <div class="qa-panel-body" ref={body} onScroll={onScroll}>
        <div ref={content}>
          {props.yoloMode && (
            <div class="qa-yolo-banner">
              <span class="qa-dot qa-dot-error qa-pulse" /> YOLO mode — confirmations off{" "}
              <button type="button" class="qa-link" title="Disable YOLO mode" onClick={() => props.onToggleYolo(false)}>
                disable
              </button>
            </div>
          )}
          {props.diagnostics}
          <div class="qa-header">
            <span class="qa-header-title">Conversation</span>
            <span class="qa-header-status" data-testid="agent-status">
              {headerStatus(state.status, state.history.length)}
            </span>
            <span class="qa-spacer" />
            {props.silentToggle}
            <button
              type="button"
              class={`qa-toggle${props.yoloMode ? " qa-toggle-on" : ""}`}
              title={
                props.yoloMode
                  ? "YOLO is ON — clicking disables the safety net OFF (re-enables confirmations)"
                  : "Enable YOLO: agent runs every destructive operation without asking. Use only when you trust the next batch of edits."
              }
              onClick={() => props.onToggleYolo(!props.yoloMode)}
            >
              yolo
            </button>
            {!running && (
              <button type="button" class="qa-toggle" title="Clear this conversation and start fresh" onClick={props.onNewSession}>
                new
              </button>
            )}
            <ContextMeter usage={state.usage} />
          </div>
          <MemoryStrip state={state} paperId={props.paperId} onOpenProjectMemory={props.onOpenProjectMemory} />
          {props.refFetchEvents.length > 0 && <RefReadingCard events={props.refFetchEvents} />}
          {items.length === 0 && !running && (
            <div class="qa-empty">
              <AgentAvatar size={40} slow />
              <p>Describe what you want to write, edit, or check. I'll work on the paper and leave notes here.</p>
            </div>
          )}
          {items.map((item) =>
            item.kind === "plan" ? (
              <TaskPlanCard key={`plan-${item.index}-${item.snapshot.at}`} snapshot={item.snapshot} />
            ) : item.turn.role === "user" ? (
              <UserTurn key={`turn-${item.index}`} turn={item.turn} now={now} />
            ) : (
              <AssistantTurn
                key={`turn-${item.index}`}
                turn={item.turn}
                now={now}
                isLast={item.index === lastTurnIndex}
                running={running}
                onInspectRun={props.onInspectRun}
                onResumeRun={props.onResumeRun}
              />
            ),
          )}
          {running && (
            <LiveRunCard state={state} liveText={liveText} labelCtx={props.labelCtx} onCancel={props.onCancel} onConfirm={props.onConfirm} />
          )}
        </div>
      </div>
      <Composer {...props.composer} />
    </aside>
  );
}

/** The panel's left edge, dragged to resize between 300 and 560 px. */
function ResizeEdge({ width, onChange }: { width: number; onChange: (w: number) => void }) {
  const [dragging, setDragging] = useState(false);
  return (
    <div
      class={`qa-resize${dragging ? " qa-resize-active" : ""}`}
      onPointerDown={(e) => {
        const startX = e.clientX;
        const startW = width;
        const target = e.currentTarget as HTMLElement;
        target.setPointerCapture(e.pointerId);
        setDragging(true);
        const move = (ev: PointerEvent) => onChange(Math.min(PANEL_MAX_WIDTH, Math.max(PANEL_MIN_WIDTH, startW + (startX - ev.clientX))));
        const up = () => {
          setDragging(false);
          target.removeEventListener("pointermove", move);
          target.removeEventListener("pointerup", up);
        };
        target.addEventListener("pointermove", move);
        target.addEventListener("pointerup", up);
      }}
    />
  );
}
