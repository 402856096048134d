import { useLayoutEffect, useRef } from "preact/hooks";

/** A line edited in place (title, authors); leaving it hands over its text. */
export function EditableLine({ value, placeholder, className, label, onLeave }: { value: string; placeholder: string; className: string; label: string; onLeave: (text: string) => void }) {
  const el = useRef<HTMLDivElement>(null);
  const focused = useRef(false);
  useLayoutEffect(() => {
    if (el.current && !focused.current && el.current.textContent !== value) el.current.textContent = value;
  }, [value]);
  return (
    <div
      ref={el}
      class={`ed-line ${className}`}
      contentEditable
      role="textbox"
      aria-label={label}
      data-placeholder={placeholder}
      spellcheck={false}
      onFocus={() => (focused.current = true)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          (e.currentTarget as HTMLElement).blur();
        }
      }}
      onPaste={(e) => {
        e.preventDefault();
        document.execCommand("insertText", false, (e.clipboardData?.getData("text/plain") ?? "").replace(/\r?\n|\r/g, " "));
      }}
      onBlur={(e) => {
        focused.current = false;
        onLeave((e.currentTarget as HTMLElement).textContent ?? "");
      }}
    />
  );
}
