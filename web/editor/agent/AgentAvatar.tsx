import { useLayoutEffect, useRef } from "preact/hooks";
import { Logo } from "../../lib/Logo";

/** The agent's mark; its outline loops every 8 s (10 s when slow) and pulses with two ripples while a run is live. */
export function AgentAvatar({ size, live = false, slow = false }: { size: number; live?: boolean; slow?: boolean }) {
  const box = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    box.current?.querySelector("animate")?.setAttribute("dur", slow ? "10s" : "8s");
  }, [slow]);
  return (
    <span ref={box} class={`qa-avatar${live ? " qa-avatar-live" : ""}`} style={{ width: size, height: size }}>
      {live && <span class="qa-ripple" />}
      {live && <span class="qa-ripple qa-ripple-late" />}
      <Logo size={size} clickable={false} />
    </span>
  );
}
