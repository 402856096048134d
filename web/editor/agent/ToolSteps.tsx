import { useEffect, useRef, useState } from "preact/hooks";
import { currentToolRecord, inputPreview, toolDuration, toolLabel, toolStepsDot, type LabelContext } from "./toolLabels";
import type { ToolCallRecord } from "./types";

const MARKS: Record<ToolCallRecord["status"], string> = { success: "✓", error: "✕", preparing: "◌", running: "●" };

/** The ticker: the current call's label; a new call slides the previous label out over 500 ms. */
function Ticker({ callId, label }: { callId: string; label: string }) {
  const [leaving, setLeaving] = useState<{ key: number; label: string } | null>(null);
  const last = useRef({ callId, label });
  const serial = useRef(0);
  useEffect(() => {
    if (last.current.callId !== callId) {
      setLeaving({ key: ++serial.current, label: last.current.label });
      const id = window.setTimeout(() => setLeaving(null), 500);
      last.current = { callId, label };
      return () => window.clearTimeout(id);
    }
    last.current = { callId, label };
  }, [callId, label]);
  return (
    <span class="qa-ticker">
      {leaving && (
        <span class="qa-ticker-out" key={`out-${leaving.key}`}>
          {leaving.label}
        </span>
      )}
      <span class={`qa-ticker-label${leaving ? " qa-ticker-in" : ""}`} key={callId}>
        {label}
      </span>
    </span>
  );
}

/** The run's tool calls: a summary line with a ticker, unfolding into one row per call. */
export function ToolSteps({ tools, status, labelCtx }: { tools: readonly ToolCallRecord[]; status: string; labelCtx?: LabelContext }) {
  const [open, setOpen] = useState(false);
  if (tools.length === 0) return null;
  const current = currentToolRecord(tools)!;
  const currentLabel = toolLabel(current.toolName, current.input, labelCtx);
  const dot = toolStepsDot(tools, status);
  return (
    <div class="qa-tools">
      <button type="button" class="qa-tools-summary" title={currentLabel} onClick={() => setOpen(!open)} aria-expanded={open}>
        <span class={`qa-dot qa-dot-${dot}`} />
        <Ticker callId={current.callId} label={currentLabel} />
        <span class="qa-tools-count">
          {tools.length} {tools.length === 1 ? "step" : "steps"}
        </span>
      </button>
      {open && (
        <div class="qa-tools-rows">
          {tools.map((t, i) => {
            const preview = inputPreview(t.input);
            const duration = toolDuration(t);
            return (
              <div class={`qa-tool-row qa-tool-${t.status}`} key={`${t.callId}-${i}`}>
                <div class="qa-tool-line">
                  <span class="qa-tool-mark">{MARKS[t.status]}</span>
                  <span class="qa-tool-label">{toolLabel(t.toolName, t.input, labelCtx)}</span>
                  {t.summary && <span class="qa-tool-summary">{t.summary}</span>}
                  {duration && <span class="qa-tool-duration">{duration}</span>}
                </div>
                {preview && (
                  <div class="qa-tool-preview" title={preview}>
                    {preview}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
