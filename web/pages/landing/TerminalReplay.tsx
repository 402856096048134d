import { useEffect, useRef, useState } from "preact/hooks";
import { TERMINAL_SCRIPT, lineTimes, type TerminalLine } from "./terminal";

/** A terminal window that plays its script once, the first time it scrolls into view. */
export function TerminalReplay({ script = TERMINAL_SCRIPT }: { script?: readonly TerminalLine[] }) {
  const box = useRef<HTMLDivElement>(null);
  const [started, setStarted] = useState(false);
  const [shown, setShown] = useState(0);

  useEffect(() => {
    const el = box.current;
    if (!el || started) return;
    if (typeof IntersectionObserver === "undefined") {
      setStarted(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        observer.disconnect();
        setStarted(true);
      }
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [started]);

  useEffect(() => {
    if (!started) return;
    const timers = lineTimes(script).map((at, index) => setTimeout(() => setShown(index + 1), at));
    return () => timers.forEach(clearTimeout);
  }, [started, script]);

  const playing = started && shown < script.length;
  return (
    <div class="terminal" ref={box}>
      <div class="terminal-bar">
        <span class="terminal-dot" style={{ background: "#ff5f56" }} />
        <span class="terminal-dot" style={{ background: "#ffbd2e" }} />
        <span class="terminal-dot" style={{ background: "#27c93f" }} />
        <span class="terminal-title">Terminal</span>
      </div>
      <div class="terminal-body">
        {script.slice(0, shown).map((line, index) => (
          <div key={index} class={`terminal-line terminal-${line.kind}`}>
            {line.text}
            {playing && index === shown - 1 ? <span class="terminal-cursor" /> : null}
          </div>
        ))}
        {started && shown === 0 ? <span class="terminal-cursor" /> : null}
      </div>
    </div>
  );
}
