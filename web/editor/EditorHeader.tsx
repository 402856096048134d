import type { ComponentChildren } from "preact";
import { Logo } from "../lib/Logo";

/** The fixed header: home link and title on the left; the run slot, focus toggle and links on the right. */
export function EditorHeader({ title, focusMode, onFocusMode, runSlot }: { title: string; focusMode: boolean; onFocusMode: () => void; runSlot?: ComponentChildren }) {
  return (
    <header class="ed-header">
      <a class="ed-brand" href="/dashboard" title="Back to dashboard">
        <Logo size={24} clickable={false} />
        <span>Quorix</span>
      </a>
      {title ? <em class="ed-header-title">{title}</em> : null}
      <span class="ed-grow" />
      <div class="ed-header-slot">{runSlot}</div>
      <button type="button" class={`ed-icon-button${focusMode ? " is-on" : ""}`} title={focusMode ? "Show agent thread" : "Focus mode — hide agent thread"} aria-pressed={focusMode} onClick={onFocusMode}>
        ◐
      </button>
      <a class="ed-header-link" href="/dashboard">
        Dashboard
      </a>
    </header>
  );
}
