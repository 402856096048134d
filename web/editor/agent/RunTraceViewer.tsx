import { useEffect, useState } from "preact/hooks";
import { api } from "../../lib/api";
import {
  MESSAGE_PREVIEW_CHARS,
  ROLE_COLORS,
  charCount,
  formatArguments,
  statusTone,
  toolDurationSum,
  traceDuration,
  turnTiming,
  turnTokens,
  type RunTrace,
  type TraceMessage,
  type TraceToolCall,
  type TraceTurn,
} from "./traceFormat";

/** Loads a run trace; tests pass their own. */
export type TraceLoader = (paperId: string, runId: string) => Promise<RunTrace>;

const defaultLoader: TraceLoader = (paperId, runId) => api.getRunTrace<RunTrace>(paperId, runId);

/** The debugging overlay that shows what the model was sent and answered, turn by turn. */
export function RunTraceViewer({ paperId, runId, onClose, load = defaultLoader }: { paperId: string; runId: string; onClose: () => void; load?: TraceLoader }) {
  const [trace, setTrace] = useState<RunTrace | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [folded, setFolded] = useState<Set<number>>(new Set());

  useEffect(() => {
    let cancelled = false;
    setTrace(null);
    setError(null);
    load(paperId, runId)
      .then((t) => {
        if (cancelled) return;
        setTrace(t);
        setFolded(new Set());
      })
      .catch((err: unknown) => {
        if (!cancelled) setError(err instanceof Error && err.message ? err.message : "Failed to load trace");
      });
    return () => {
      cancelled = true;
    };
  }, [paperId, runId, load]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  const toggle = (i: number) =>
    setFolded((f) => {
      const next = new Set(f);
      if (next.has(i)) next.delete(i);
      else next.add(i);
      return next;
    });

  return (
    <div class="qa-trace-backdrop" onClick={onClose} data-testid="trace-viewer">
      <div class="qa-trace" onClick={(e) => e.stopPropagation()}>
        <div class="qa-trace-head">
          <span class="qa-trace-title">Debug · LLM trace</span>
          <span class="qa-trace-run">{runId}</span>
          <span class="qa-spacer" />
          <button type="button" class="qa-btn qa-btn-neutral" onClick={onClose}>
            Close · Esc
          </button>
        </div>
        {!trace && !error && <div class="qa-muted qa-trace-pad">Loading trace…</div>}
        {error && <div class="qa-trace-error">{error}</div>}
        {trace && !error && (
          <div class="qa-trace-pad">
            <div class="qa-trace-summary">
              <div>
                <b>instruction:</b> {trace.instruction}
              </div>
              <div>
                <b>status:</b> <span class={`qa-pill qa-pill-${statusTone(trace.status)}`}>{trace.status}</span>
              </div>
              <div>
                <b>turns:</b> {trace.turns.length}
              </div>
              <div class="qa-muted">
                {trace.startedAt}
                {trace.endedAt ? ` → ${trace.endedAt}` : ""}
              </div>
            </div>
            {trace.turns.map((t, i) => (
              <TraceTurnBox key={i} turn={t} open={!folded.has(i)} onToggle={() => toggle(i)} />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

function TraceTurnBox({ turn, open, onToggle }: { turn: TraceTurn; open: boolean; onToggle: () => void }) {
  const timing = turnTiming(turn);
  const tokens = turnTokens(turn);
  const calls = turn.response?.toolCalls ?? [];
  const toolSum = toolDurationSum(turn);
  return (
    <div class="qa-trace-turn">
      <button type="button" class="qa-trace-turn-head" onClick={onToggle}>
        <b>Turn {turn.turn}</b>
        <span>
          {turn.messages.length} msgs · {calls.length} tool calls
        </span>
        {timing && <span title={timing.title}>· {timing.text}</span>}
        {tokens && <span title={tokens.title}>· {tokens.text}</span>}
        <span class="qa-spacer" />
        <span>{open ? "▴" : "▾"}</span>
      </button>
      {open && (
        <div class="qa-trace-turn-body">
          {turn.tools && turn.tools.length > 0 && <ToolsAvailable tools={turn.tools} />}
          {turn.messages.map((m, i) => (
            <MessageCard key={i} message={m} durations={turn.toolDurations} />
          ))}
          <div class="qa-trace-section">
            Response{typeof turn.llmDurationMs === "number" && <span class="qa-muted"> llm {traceDuration(turn.llmDurationMs)}</span>}
          </div>
          {turn.response?.content && <MessageCard message={{ role: "assistant", content: turn.response.content }} />}
          {turn.response?.finishReason && <div class="qa-muted">finish_reason: {turn.response.finishReason}</div>}
          {calls.length > 0 && (
            <>
              <div class="qa-trace-section">
                Tool calls {calls.length}
                {toolSum > 0 && <span class="qa-muted"> total {traceDuration(toolSum)}</span>}
              </div>
              {calls.map((c, i) => (
                <ToolCallCard key={i} call={c} durationMs={turn.toolDurations?.[c.id]} />
              ))}
            </>
          )}
        </div>
      )}
    </div>
  );
}

function ToolsAvailable({ tools }: { tools: NonNullable<TraceTurn["tools"]> }) {
  const [open, setOpen] = useState(false);
  const [rowOpen, setRowOpen] = useState<number | null>(null);
  return (
    <div class="qa-trace-tools">
      <button type="button" class="qa-trace-tools-head" onClick={() => setOpen(!open)}>
        Tools available to model {tools.length} {open ? "▴" : "▾"}
      </button>
      {open &&
        tools.map((t, i) => (
          <div key={i} class="qa-trace-tool">
            <button type="button" class="qa-trace-tool-head" onClick={() => setRowOpen(rowOpen === i ? null : i)}>
              <b>{t.function?.name}</b> <span class="qa-trace-desc">{t.function?.description || "(no description)"}</span> {rowOpen === i ? "▴" : "▾"}
            </button>
            {rowOpen === i && <pre class="qa-trace-pre">{JSON.stringify(t.function?.parameters ?? {}, null, 2)}</pre>}
          </div>
        ))}
    </div>
  );
}

/** One message sent to or answered by the model, cut to 800 characters until unfolded. */
export function MessageCard({ message, durations }: { message: TraceMessage; durations?: Record<string, number> }) {
  const [all, setAll] = useState(false);
  const content = typeof message.content === "string" ? message.content : message.content == null ? "" : JSON.stringify(message.content);
  const long = content.length > MESSAGE_PREVIEW_CHARS;
  const color = ROLE_COLORS[message.role] ?? "#8B7355";
  return (
    <div class="qa-trace-msg" style={{ borderLeftColor: color }}>
      <div class="qa-trace-msg-head">
        <b style={{ color }}>{message.role}</b>
        {message.tool_call_id && <span> → {message.tool_call_id}</span>}
        <span class="qa-muted"> {charCount(content.length)}</span>
      </div>
      <pre class="qa-trace-pre">{long && !all ? content.slice(0, MESSAGE_PREVIEW_CHARS) + "…" : content}</pre>
      {long && (
        <button type="button" class="qa-link" onClick={() => setAll(!all)}>
          {all ? "collapse" : `show all ${content.length.toLocaleString()} chars`}
        </button>
      )}
      {message.tool_calls?.map((c, i) => <ToolCallCard key={i} call={c} durationMs={durations?.[c.id]} />)}
    </div>
  );
}

/** One tool call with its arguments. */
export function ToolCallCard({ call, durationMs }: { call: TraceToolCall; durationMs?: number }) {
  return (
    <div class="qa-trace-call">
      <div class="qa-trace-call-head">
        <span class="qa-muted">tool_call</span> <b>{call.function?.name}</b>
        {typeof durationMs === "number" && <span class="qa-pill qa-pill-other">{traceDuration(durationMs)}</span>}
        <span class="qa-trace-call-id">{call.id}</span>
      </div>
      <pre class="qa-trace-pre">{formatArguments(call.function?.arguments)}</pre>
    </div>
  );
}
