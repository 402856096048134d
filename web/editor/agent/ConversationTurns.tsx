import { useMemo } from "preact/hooks";
import { AgentAvatar } from "./AgentAvatar";
import { STOP_NOTICES, stopNoticeKind, type StopKind } from "./conversation";
import { renderReply } from "./replyMarkdown";
import { clockTime, relativeTime } from "./texts";
import type { HistoryTurn, TodoSnapshot } from "./types";
import { PlanIcon } from "./icons";

/** The user's instruction. */
export function UserTurn({ turn, now }: { turn: HistoryTurn; now: number }) {
  return (
    <div class="qa-turn qa-user-turn">
      <span class="qa-user-mark">›</span>
      <span class="qa-user-text">{turn.content}</span>
      <span class="qa-hover-time">{relativeTime(turn.at, now)}</span>
    </div>
  );
}

/** A reply of the agent, or the notice of how a run ended early. */
export function AssistantTurn(props: {
  turn: HistoryTurn;
  now: number;
  isLast: boolean;
  running: boolean;
  onInspectRun: (runId: string) => void;
  onResumeRun: (kind: StopKind, runId: string | undefined) => void;
}) {
  const { turn } = props;
  const kind = stopNoticeKind(turn);
  const html = useMemo(() => (kind ? "" : renderReply(turn.content)), [kind, turn.content]);
  return (
    <div class="qa-turn qa-assistant-turn">
      <div class="qa-turn-head">
        <AgentAvatar size={28} />
        <span class="qa-name">Quorix</span>
        <span class="qa-time">{relativeTime(turn.at, props.now)}</span>
        {!kind && <span class="qa-done-mark">done</span>}
        <span class="qa-spacer" />
        {turn.runId && (
          <button type="button" class="qa-link qa-inspect" title="Inspect LLM trace for this run" onClick={() => props.onInspectRun(turn.runId!)}>
            inspect ↗
          </button>
        )}
      </div>
      {kind ? (
        <StopNotice kind={kind} showAction={props.isLast && !props.running} onResume={() => props.onResumeRun(kind, turn.runId)} />
      ) : (
        <div class="qa-markdown" dangerouslySetInnerHTML={{ __html: html }} />
      )}
    </div>
  );
}

/** How a run ended early, with the action that resumes it. */
export function StopNotice({ kind, showAction, onResume }: { kind: StopKind; showAction: boolean; onResume: () => void }) {
  const n = STOP_NOTICES[kind];
  return (
    <div class="qa-stop" data-kind={kind}>
      <div class="qa-stop-label" style={{ color: n.color }}>
        <span class="qa-stop-icon">{kind === "turnLimit" ? "⏱" : kind === "cancelled" ? "■" : "⚠"}</span> {n.label}
      </div>
      <div class="qa-stop-text">{n.explanation}</div>
      {showAction && (
        <div class="qa-stop-actions">
          <button type="button" class="qa-btn qa-btn-primary" onClick={onResume}>
            {n.action}
          </button>
          <span class="qa-muted">fresh 30-step budget</span>
        </div>
      )}
    </div>
  );
}

/** The agent's task plan at one moment. */
export function TaskPlanCard({ snapshot }: { snapshot: TodoSnapshot }) {
  if (snapshot.todos.length === 0) return null;
  return (
    <div class="qa-plan">
      <div class="qa-plan-head">
        <PlanIcon /> <span class="qa-plan-title">Task plan</span> <span class="qa-time">{clockTime(snapshot.at)}</span>
      </div>
      {snapshot.todos.map((t, i) => {
        const status = t.status === "done" ? "done" : t.status === "in_progress" ? "progress" : "open";
        return (
          <div class={`qa-todo qa-todo-${status}`} key={t.id ?? i}>
            <span class="qa-todo-mark">{status === "done" ? "✓" : status === "progress" ? <span class="qa-todo-pulse" /> : ""}</span>
            <span class="qa-todo-text">{t.content}</span>
          </div>
        );
      })}
    </div>
  );
}
