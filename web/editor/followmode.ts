// Which user input follow mode cancels while the agent writes.

const steeringKeys = new Set(["Space", " ", "PageUp", "PageDown", "ArrowUp", "ArrowDown", "Home", "End"]);

/** True when a key press must be cancelled: a scrolling key outside text fields, editables and side panels. */
export function cancelsKey(key: string, inTextField: boolean, inSidePanel: boolean): boolean {
  return steeringKeys.has(key) && !inTextField && !inSidePanel;
}

/** Bottom edge past which the first revealing chunk makes the page scroll, in px from the viewport top. */
export function revealFollowLimit(viewportHeight: number): number {
  return viewportHeight - 220;
}

/** How far to scroll at once so the revealing chunk's bottom is back above the limit (0 when it is). */
export function revealFollowDelta(chunkBottom: number, viewportHeight: number): number {
  const limit = revealFollowLimit(viewportHeight);
  return chunkBottom > limit ? chunkBottom - limit : 0;
}
