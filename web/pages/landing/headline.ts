/** Timing of the landing page's animated headline. */

export const THINK_AT_MS = 400;
export const SAY_AT_MS = 1600;
export const SAY_CHAR_MS = 80;
export const WRITTEN_AT_MS = 3200;
export const SAY_TEXT = "Say it.";

/** What the headline shows a given time after entry. */
export interface HeadlineState {
  thinkShown: boolean;
  /** Characters of "Say it." typed so far. */
  sayTyped: number;
  /** The caret blinks while "Say it." is being typed. */
  typing: boolean;
  writtenShown: boolean;
}

/** The headline at `elapsed` ms: the first character of "Say it." appears at 1600 ms, one more every 80 ms. */
export function headlineAt(elapsed: number): HeadlineState {
  const sayTyped =
    elapsed < SAY_AT_MS ? 0 : Math.min(SAY_TEXT.length, Math.floor((elapsed - SAY_AT_MS) / SAY_CHAR_MS) + 1);
  return {
    thinkShown: elapsed >= THINK_AT_MS,
    sayTyped,
    typing: elapsed >= SAY_AT_MS && sayTyped < SAY_TEXT.length,
    writtenShown: elapsed >= WRITTEN_AT_MS,
  };
}

/** Every moment at which the headline changes, in order. */
export function headlineMoments(): number[] {
  const moments = [THINK_AT_MS];
  for (let i = 0; i < SAY_TEXT.length; i++) moments.push(SAY_AT_MS + i * SAY_CHAR_MS);
  moments.push(WRITTEN_AT_MS);
  return moments;
}

/** "Say it." as shown: the typed part followed by blanks that hold the room of the rest. */
export function sayText(typed: number): { typed: string; rest: string } {
  return { typed: SAY_TEXT.slice(0, typed), rest: "\u00a0".repeat(SAY_TEXT.length - typed) };
}
