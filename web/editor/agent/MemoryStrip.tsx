import { useEffect, useRef, useState } from "preact/hooks";
import { API_BASE, authHeaders } from "../../lib/api";
import { formatSize } from "./texts";
import type { AgentRunState } from "./types";

/** True for 1400 ms after `at` changes to a new value. */
function useFlash(at: string | null): boolean {
  const previous = useRef(at);
  const [flash, setFlash] = useState(false);
  useEffect(() => {
    if (at === previous.current) return;
    previous.current = at;
    if (at === null) return;
    setFlash(true);
    const id = window.setTimeout(() => setFlash(false), 1400);
    return () => window.clearTimeout(id);
  }, [at]);
  return flash;
}

/** Whether the memory strip shows at all. */
export function memoryStripVisible(s: AgentRunState): boolean {
  return s.projectMemoryLength > 0 || s.sessionMemoryLength > 0 || s.lastMemoryUpdate.project !== null || s.lastMemoryUpdate.session !== null;
}

/** The agent's two memories: the project file and the session text, with the session box. */
export function MemoryStrip({ state, paperId, onOpenProjectMemory }: { state: AgentRunState; paperId: string | null; onOpenProjectMemory: () => void }) {
  const [open, setOpen] = useState(false);
  const projectFlash = useFlash(state.lastMemoryUpdate.project?.at ?? null);
  const sessionFlash = useFlash(state.lastMemoryUpdate.session?.at ?? null);
  if (!memoryStripVisible(state)) return null;
  const projectEmpty = state.projectMemoryLength === 0;
  return (
    <div class="qa-memory">
      <div class="qa-memory-row">
        <span class="qa-memory-label">memory</span>
        <button
          type="button"
          class={`qa-chip${projectFlash ? " qa-chip-flash-project" : ""}`}
          disabled={projectEmpty}
          title={projectEmpty ? "QUORIX.md is empty" : "Open QUORIX.md in the file panel"}
          onClick={onOpenProjectMemory}
        >
          QUORIX.md <span class="qa-chip-size">{formatSize(state.projectMemoryLength)}</span>
        </button>
        <button type="button" class={`qa-chip${sessionFlash ? " qa-chip-flash-session" : ""}${open ? " qa-chip-open" : ""}`} onClick={() => setOpen(!open)}>
          Session <span class="qa-chip-size">{formatSize(state.sessionMemoryLength)}</span>
        </button>
      </div>
      {open && <SessionMemoryBox paperId={paperId} sessionLength={state.sessionMemoryLength} />}
    </div>
  );
}

/** The session memory text: loaded when opened, edited and saved in place. */
export function SessionMemoryBox({ paperId, sessionLength }: { paperId: string | null; sessionLength: number }) {
  const [saved, setSaved] = useState("");
  const [draft, setDraft] = useState("");
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (!paperId) return;
    let cancelled = false;
    setLoading(true);
    setError(null);
    fetch(`${API_BASE}/papers/${paperId}/session-memory`, { headers: authHeaders() })
      .then(async (r) => {
        if (!r.ok) throw new Error(`API error: ${r.status}`);
        return r.json() as Promise<{ content?: unknown }>;
      })
      .then((answer) => {
        if (cancelled) return;
        const text = typeof answer?.content === "string" ? answer.content : "";
        setSaved(text);
        setDraft(text);
      })
      .catch((err: unknown) => !cancelled && setError(err instanceof Error ? err.message : String(err)))
      .finally(() => !cancelled && setLoading(false));
    return () => {
      cancelled = true;
    };
  }, [paperId, sessionLength]);

  useEffect(() => {
    if (!editing || !area.current) return;
    const el = area.current;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, [editing]);

  const save = async () => {
    if (saving || !paperId) return;
    setSaving(true);
    setError(null);
    try {
      const r = await fetch(`${API_BASE}/papers/${paperId}/session-memory`, {
        method: "PUT",
        headers: authHeaders({ json: true }),
        body: JSON.stringify({ content: draft }),
      });
      if (!r.ok) {
        let message = "Save failed";
        try {
          const body = (await r.json()) as { error?: unknown };
          if (typeof body?.error === "string" && body.error) message = body.error;
        } catch {
          // keep the generic text
        }
        throw new Error(message);
      }
      setSaved(draft);
      setEditing(false);
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setSaving(false);
    }
  };

  const cancel = () => {
    setDraft(saved);
    setEditing(false);
  };

  return (
    <div class="qa-session-box">
      <div class="qa-session-head">
        <span class="qa-session-title">Session memory</span>
        <span class="qa-session-note">cleared on /new</span>
        <span class="qa-spacer" />
        {!editing && (
          <button type="button" class="qa-link" onClick={() => setEditing(true)}>
            edit
          </button>
        )}
        {editing && (
          <>
            <button type="button" class="qa-link" onClick={cancel}>
              cancel
            </button>
            <button type="button" class="qa-link" disabled={saving} onClick={() => void save()}>
              {saving ? "saving…" : "save"}
            </button>
          </>
        )}
      </div>
      <div class="qa-session-body">
        {loading && <div class="qa-muted">loading…</div>}
        {error && <div class="qa-error-text">{error}</div>}
        {editing ? (
          <textarea
            ref={area}
            rows={4}
            value={draft}
            placeholder="Inject session requirements here — the agent will see this in its context…"
            onInput={(e) => setDraft((e.target as HTMLTextAreaElement).value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                void save();
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                cancel();
              }
            }}
          />
        ) : (
          <div class={`qa-session-text${saved ? "" : " qa-muted"}`} onClick={() => setEditing(true)}>
            {saved || "click to add session requirements…"}
          </div>
        )}
      </div>
    </div>
  );
}
