import { useState } from "preact/hooks";
import { toggleChoice } from "./mentions";
import type { PendingConfirm } from "./types";

/** The agent's question with its options; multiple choices are confirmed together. */
export function ConfirmCard({ confirm, onConfirm }: { confirm: PendingConfirm; onConfirm: (optionId: string) => void }) {
  const [chosen, setChosen] = useState<string[]>([]);
  const heading = confirm.danger ? "Confirm destructive op" : confirm.multiSelect ? "Select one or more" : "Choose one";
  return (
    <div class={`qa-confirm${confirm.danger ? " qa-confirm-danger" : ""}`} key={confirm.confirmId}>
      <div class="qa-confirm-head">
        {confirm.danger && <span class="qa-warn">⚠</span>} {heading}
      </div>
      <div class="qa-confirm-message">{confirm.message}</div>
      {confirm.multiSelect ? (
        <div class="qa-confirm-options">
          {confirm.options.map((o) => (
            <label class="qa-confirm-toggle" key={o.id}>
              <input type="checkbox" checked={chosen.includes(o.id)} onChange={() => setChosen((c) => toggleChoice(c, o.id))} /> {o.label}
            </label>
          ))}
          <button type="button" class="qa-btn qa-btn-primary" disabled={chosen.length === 0} onClick={() => onConfirm(chosen.join(","))}>
            {chosen.length ? `Confirm (${chosen.length})` : "Confirm"}
          </button>
        </div>
      ) : (
        <div class="qa-confirm-options">
          {confirm.options.map((o) => (
            <button
              type="button"
              key={o.id}
              class={`qa-btn ${o.style === "danger" ? "qa-btn-danger" : o.style === "primary" ? "qa-btn-primary" : "qa-btn-neutral"}`}
              onClick={() => onConfirm(o.id)}
            >
              {o.label}
            </button>
          ))}
        </div>
      )}
      <div class="qa-confirm-hint">Or just speak your answer.</div>
    </div>
  );
}
