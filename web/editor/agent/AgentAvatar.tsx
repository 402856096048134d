import { Logo } from "../../lib/Logo";

/** The agent's mark; pulses with two ripples while a run is live. */
export function AgentAvatar({ size, live = false, slow = false }: { size: number; live?: boolean; slow?: boolean }) {
  return (
    <span class={`qa-avatar${live ? " qa-avatar-live" : ""}${slow ? " qa-avatar-slow" : ""}`} style={{ width: size, height: size }}>
      {live && <span class="qa-ripple" />}
      {live && <span class="qa-ripple qa-ripple-late" />}
      <Logo size={size} clickable={false} />
    </span>
  );
}
