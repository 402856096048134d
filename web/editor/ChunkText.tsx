import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { CitationIndex } from "./citations";
import { stripMarkdown } from "./markdown";
import { keepsSlashMenuOpen, filterSlashItems, opensSlashMenu, slashMenuPosition, type InsertKind } from "./slash";
import { SlashMenu } from "./SlashMenu";
import { drawText, readBack, readBackForm, textBeforeCaret } from "./textdom";

type SaveStatus = "idle" | "saving" | "saved";

interface SlashState {
  query: string;
  offset: number;
  selected: number;
  left: number;
  top: number;
}

/** Props of a chunk's text area. */
export interface ChunkTextProps {
  chunkId: string;
  text: string;
  citations: CitationIndex;
  /** The text a reveal shows now, when one runs for the chunk. */
  revealText: string | undefined;
  onSave: (chunkId: string, text: string) => void;
  onSlashPick: (chunkId: string, kind: InsertKind) => void;
  onCitationClick: (refId: string) => void;
  registerArea?: (el: HTMLDivElement | null) => void;
}

const supportsPlaintextOnly = (() => {
  if (typeof document === "undefined") return false;
  const probe = document.createElement("div");
  try {
    probe.contentEditable = "plaintext-only";
    return probe.contentEditable === "plaintext-only";
  } catch {
    return false;
  }
})();

function insertPlainText(text: string) {
  // execCommand keeps the edit on the area's own undo stack and fires the input event.
  document.execCommand("insertText", false, text);
}

/** The editable text of a chunk: stripped Markdown with citation marks, saved 800 ms after typing pauses. */
export function ChunkText({ chunkId, text, citations, revealText, onSave, onSlashPick, onCitationClick, registerArea }: ChunkTextProps) {
  const area = useRef<HTMLDivElement>(null);
  const focused = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const idleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [status, setStatus] = useState<SaveStatus>("idle");
  const [slash, setSlash] = useState<SlashState | null>(null);
  const slashRef = useRef<SlashState | null>(null);
  slashRef.current = slash;
  const revealing = revealText !== undefined;

  const stripped = stripMarkdown(text);
  const expected = readBackForm(stripped, citations);
  const lastSaved = useRef(expected);
  useEffect(() => {
    lastSaved.current = expected;
  }, [expected]);

  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
    if (idleTimer.current) clearTimeout(idleTimer.current);
  }, []);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    if (revealing) {
      drawText(el, revealText!, citations);
      if (revealText !== stripped) {
        const caret = document.createElement("span");
        caret.className = "ed-caret";
        caret.setAttribute("aria-hidden", "true");
        el.append(caret);
      }
      return;
    }
    if (!focused.current && readBack(el) !== expected) drawText(el, stripped, citations);
  });

  const markSaved = () => {
    setStatus("saved");
    if (idleTimer.current) clearTimeout(idleTimer.current);
    idleTimer.current = setTimeout(() => setStatus("idle"), 1500);
  };

  const save = (value: string) => {
    lastSaved.current = value;
    onSave(chunkId, value);
    markSaved();
  };

  const closeSlash = () => setSlash(null);

  const followSlash = (el: HTMLDivElement) => {
    const sel = document.getSelection();
    if (!sel || sel.rangeCount === 0 || !sel.isCollapsed) return;
    const range = sel.getRangeAt(0);
    if (!el.contains(range.startContainer)) return;
    const before = textBeforeCaret(el, range);
    const open = slashRef.current;
    if (!open) {
      if (!opensSlashMenu(before)) return;
      const rect = range.getBoundingClientRect();
      const anchor = rect.height > 0 || rect.left > 0 ? rect : el.getBoundingClientRect();
      const pos = slashMenuPosition(anchor.left, anchor.bottom, window.innerWidth, window.innerHeight);
      setSlash({ query: "", offset: before.length - 1, selected: 0, ...pos });
      return;
    }
    if (before.length <= open.offset || before[open.offset] !== "/") return closeSlash();
    const query = before.slice(open.offset + 1);
    if (!keepsSlashMenuOpen(query)) return closeSlash();
    setSlash({ ...open, query, selected: 0 });
  };

  const onInput = () => {
    const el = area.current;
    if (!el || revealing) return;
    followSlash(el);
    const value = readBack(el);
    if (value === lastSaved.current) {
      // Typing back to the saved text must not let an earlier pending save send text no longer shown.
      if (timer.current) {
        clearTimeout(timer.current);
        timer.current = null;
        setStatus("idle");
      }
      return;
    }
    setStatus("saving");
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      save(value);
    }, 800);
  };

  const onBlur = () => {
    focused.current = false;
    closeSlash();
    if (revealing) return;
    if (timer.current) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    const el = area.current;
    if (!el) return;
    const value = readBack(el);
    if (value !== lastSaved.current) save(value);
    else if (status === "saving") setStatus("idle");
  };

  const pick = (kind: InsertKind) => {
    const el = area.current;
    const open = slashRef.current;
    if (!el || !open) return;
    const sel = document.getSelection();
    const range = sel && sel.rangeCount > 0 ? sel.getRangeAt(0) : null;
    const cut = open.query.length + 1;
    const node = range?.startContainer;
    if (node && node.nodeType === 3 && range!.startOffset >= cut && (node as Text).data[range!.startOffset - cut] === "/") {
      (node as Text).deleteData(range!.startOffset - cut, cut);
    } else {
      const full = readBack(el);
      drawText(el, full.slice(0, open.offset) + full.slice(open.offset + cut), citations);
    }
    const value = readBack(el).trim();
    if (timer.current) {
      clearTimeout(timer.current);
      timer.current = null;
    }
    if (value !== lastSaved.current) save(value);
    else setStatus("idle");
    closeSlash();
    onSlashPick(chunkId, kind);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const open = slashRef.current;
    if (!open) return;
    const items = filterSlashItems(open.query);
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const step = e.key === "ArrowDown" ? 1 : -1;
      setSlash({ ...open, selected: Math.max(0, Math.min(items.length - 1, open.selected + step)) });
    } else if (e.key === "Enter") {
      e.preventDefault();
      const item = items[open.selected];
      if (item) pick(item.kind);
    } else if (e.key === "Escape") {
      e.preventDefault();
      closeSlash();
    }
  };

  const onPaste = (e: ClipboardEvent) => {
    e.preventDefault();
    insertPlainText(e.clipboardData?.getData("text/plain") ?? "");
  };

  const onClick = (e: MouseEvent) => {
    const mark = (e.target as Element).closest?.<HTMLElement>(".q-cite[data-ref-id]");
    if (mark?.dataset.refId) onCitationClick(mark.dataset.refId);
  };

  return (
    <div class="ed-text-wrap">
      {status !== "idle" && !revealing ? <span class="ed-save-status">{status === "saving" ? "Saving…" : "Saved"}</span> : null}
      <div
        ref={(el) => {
          area.current = el;
          registerArea?.(el);
        }}
        class={`ed-text${revealing ? " ed-text-revealing" : ""}`}
        contentEditable={revealing ? false : ((supportsPlaintextOnly ? "plaintext-only" : "true") as unknown as boolean)}
        title={revealing ? "Quorix is writing…" : "Click to edit"}
        data-chunk-text={chunkId}
        spellcheck={false}
        onFocus={() => (focused.current = true)}
        onBlur={onBlur}
        onInput={onInput}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onClick={onClick}
      />
      {slash ? <SlashMenu query={slash.query} selected={slash.selected} left={slash.left} top={slash.top} onPick={pick} onClose={closeSlash} /> : null}
    </div>
  );
}
