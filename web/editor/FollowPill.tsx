/** The pill that hands the viewport to the user or back to the agent; a badge while a run is only watched. */
export function FollowPill({ followOn, observing, source, right, onToggle }: { followOn: boolean; observing: boolean; source: string | null; right: number; onToggle: () => void }) {
  const style = { right: `${right}px` };
  if (observing) return <div class="ed-follow-pill ed-watch-badge" style={style}>{source === "cli" ? "CLI is writing" : "Quorix agent is writing"}</div>;
  return followOn ? (
    <button
      type="button"
      class="ed-follow-pill is-on"
      style={style}
      title="Quorix is controlling the viewport · click (or double-click the paper) to let you scroll freely"
      aria-label="Unlock scroll"
      onClick={onToggle}
    >
      <span>Quorix is steering</span>
      <span class="ed-pill-more">
        {"· tap to "}
        <b>unlock</b>
      </span>
    </button>
  ) : (
    <button type="button" class="ed-follow-pill" style={style} title="You are scrolling freely · click to let Quorix follow its own writing again" aria-label="Relock scroll" onClick={onToggle}>
      <span>You have the wheel</span>
      <span class="ed-pill-more">
        {"· tap to "}
        <b>relock</b>
      </span>
    </button>
  );
}
