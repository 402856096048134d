import { useLayoutEffect, useRef } from "preact/hooks";

/** A chunk's heading, edited in place on one line; leaving it saves a changed, trimmed heading. */
export function ChunkHeading({ chunkId, heading, level, number, onSave }: { chunkId: string; heading: string; level: number; number: string; onSave: (chunkId: string, heading: string) => void }) {
  const el = useRef<HTMLSpanElement>(null);
  const focused = useRef(false);
  useLayoutEffect(() => {
    if (el.current && !focused.current && el.current.textContent !== heading) el.current.textContent = heading;
  }, [heading]);
  const Tag = level <= 1 ? "h2" : level === 2 ? "h3" : "h4";
  return (
    <Tag class={`ed-heading ed-heading-${Math.min(Math.max(level, 1), 3)}`}>
      {number ? <span class="ed-heading-num" contentEditable={false}>{number}</span> : null}
      <span
        ref={el}
        class="ed-heading-text"
        data-chunk-heading={chunkId}
        contentEditable
        spellcheck={false}
        onClick={(e) => e.stopPropagation()}
        onFocus={() => (focused.current = true)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            (e.currentTarget as HTMLElement).blur();
          }
        }}
        onPaste={(e) => {
          e.preventDefault();
          const text = (e.clipboardData?.getData("text/plain") ?? "").replace(/\r?\n|\r/g, " ");
          document.execCommand("insertText", false, text);
        }}
        onBlur={(e) => {
          focused.current = false;
          const typed = ((e.currentTarget as HTMLElement).textContent ?? "").trim();
          if (typed !== heading) onSave(chunkId, typed);
        }}
      />
    </Tag>
  );
}
