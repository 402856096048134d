// Timing and shown text of the typing reveal that plays agent-written text.
import { isOnlyRefTokens } from "./citations";

/** A planned reveal: how long it lasts and what it shows at a progress between 0 and 1. */
export interface RevealPlan {
  duration: number;
  textAt: (progress: number) => string;
}

/** Gap between two reveals that play one after another, in ms. */
export const revealGapMs = 250;
const msPerChar = 124;
const replaceSplit = 0.35;

function timed(size: number, base: number, cap: number, k: number): number {
  const d = Math.min(cap, Math.max(base, msPerChar * size));
  return k > 6 ? d * 0.6 : d;
}

/**
 * Plans the reveal from `from` to `to` as the k-th reveal in the queue (1-based); null when
 * nothing should play: no change, fewer than two appended characters, or only citations added.
 */
export function planReveal(from: string, to: string, k: number): RevealPlan | null {
  if (from === to) return null;
  if (from === "" || to.startsWith(from)) {
    const added = to.slice(from.length);
    if (added.length < 2) return null;
    // Citations added to existing text show at once, wherever they land.
    if (from !== "" && isOnlyRefTokens(added)) return null;
    return {
      duration: timed(added.length, 4800, 16000, k),
      textAt: (t) => from + added.slice(0, Math.floor(added.length * t)),
    };
  }
  let p = 0;
  const maxPrefix = Math.min(from.length, to.length);
  while (p < maxPrefix && from[p] === to[p]) p++;
  let s = 0;
  const maxSuffix = maxPrefix - p;
  while (s < maxSuffix && from[from.length - 1 - s] === to[to.length - 1 - s]) s++;
  const prefix = from.slice(0, p);
  const suffix = from.slice(from.length - s);
  const oldMid = from.slice(p, from.length - s);
  const newMid = to.slice(p, to.length - s);
  const size = Math.max(oldMid.length, newMid.length);
  if (size < 1) return null;
  if (oldMid === "" && isOnlyRefTokens(newMid)) return null;
  let middle: (t: number) => string;
  if (oldMid === "") middle = (t) => newMid.slice(0, Math.floor(newMid.length * t));
  else if (newMid === "") middle = (t) => oldMid.slice(0, Math.ceil(oldMid.length * (1 - t)));
  else
    middle = (t) =>
      t < replaceSplit
        ? oldMid.slice(0, Math.ceil(oldMid.length * (1 - t / replaceSplit)))
        : newMid.slice(0, Math.floor((newMid.length * (t - replaceSplit)) / (1 - replaceSplit)));
  return { duration: timed(size, 1200, 6000, k), textAt: (t) => prefix + middle(t) + suffix };
}
