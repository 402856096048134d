import { Logo } from "../../lib/Logo";

/** The agent's mark; its outline loops every 8 s (10 s when slow) and pulses with two ripples while a run is live. */
export function AgentAvatar({ size, live = false, slow = false }: { size: number; live?: boolean; slow?: boolean }) {
  return (
    <span class={`qa-avatar${live ? " qa-avatar-live" : ""}`} style={{ width: size, height: size }}>
      {live && <span class="qa-ripple" />}
      {live && <span class="qa-ripple qa-ripple-late" />}
      <Logo size={size} clickable={false} loopSeconds={slow ? 10 : 8} />
    </span>
  );
}
