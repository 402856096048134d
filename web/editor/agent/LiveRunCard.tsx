import { useEffect, useState } from "preact/hooks";
import { AgentAvatar } from "./AgentAvatar";
import { deltaBus, sentenceBus } from "./buses";
import { appendDelta } from "./conversation";
import { ConfirmCard } from "./ConfirmCard";
import { useNow } from "./hooks";
import { formatElapsed, heartbeatSeconds } from "./texts";
import type { LabelContext } from "./toolLabels";
import { ToolSteps } from "./ToolSteps";
import type { AgentRunState } from "./types";

/** The reply text streamed so far for the current turn; cleared when the turn ends. */
export function useLiveReply(): string {
  const [live, setLive] = useState<{ key: string | null; text: string }>({ key: null, text: "" });
  useEffect(() => {
    const stopDelta = deltaBus.listen((m) => setLive((l) => appendDelta(l, m.turnId, m.text)));
    const stopEnd = sentenceBus.listen((m) => {
      if (m.kind === "turnEnd") setLive({ key: null, text: "" });
    });
    return () => {
      stopDelta();
      stopEnd();
    };
  }, []);
  return live.text;
}

/** The card of the run in progress. */
export function LiveRunCard(props: { state: AgentRunState; liveText: string; labelCtx?: LabelContext; onCancel: () => void; onConfirm: (id: string) => void }) {
  const { state } = props;
  const now = useNow(1000);
  const elapsed = state.runStartedAt !== null ? formatElapsed(now - state.runStartedAt) : "0s";
  const thinkingText = props.liveText || state.thinking || "";
  const anyRunning = state.tools.some((t) => t.status === "running");
  return (
    <div class="qa-live">
      <div class="qa-turn-head">
        <AgentAvatar size={28} live />
        <span class="qa-name">Quorix</span>
        <span class="qa-elapsed" title="Elapsed time for the current task">
          {elapsed}
        </span>
        <span class="qa-spacer" />
        <button type="button" class="qa-btn qa-btn-stop" title="Stop this task" onClick={props.onCancel}>
          Stop
        </button>
      </div>
      {thinkingText && (
        <div class="qa-thinking">
          <div class="qa-thinking-title">Thinking</div>
          <div class="qa-thinking-text">{thinkingText}</div>
        </div>
      )}
      <ToolSteps tools={state.tools} status={state.status} labelCtx={props.labelCtx} />
      {state.heartbeat && !state.reflecting && !anyRunning && <div class="qa-heartbeat">Thinking · {heartbeatSeconds(state.heartbeat.elapsedMs)}s</div>}
      {state.reflecting && <div class="qa-reflect">Reflecting — checking if task is complete…</div>}
      {!state.reflecting && state.reflectReason && <div class="qa-reflect">Continuing: {state.reflectReason}</div>}
      {state.pendingConfirm && <ConfirmCard key={state.pendingConfirm.confirmId} confirm={state.pendingConfirm} onConfirm={props.onConfirm} />}
    </div>
  );
}
