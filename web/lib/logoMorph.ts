// The logo's outline morph. The page computes the outline itself a dozen times a second instead
// of animating the SVG path every display frame: at the sizes the mark is drawn, the steps are
// far below a pixel, and the page's frame pipeline stays idle between them (an editor with the
// mark in its header would otherwise lay out and paint sixty times a second while nothing moves).

/** The four outlines the mark morphs through; each has the same commands so they interpolate. */
export const LOGO_SHAPES = [
  "M50,5 C75,5 95,25 95,50 C95,75 75,95 50,95 C25,95 5,75 5,50 C5,25 25,5 50,5 Z",
  "M52,4 C80,8 96,28 93,52 C90,78 72,96 48,94 C22,92 4,72 7,48 C10,22 28,2 52,4 Z",
  "M48,6 C74,2 97,22 94,48 C92,76 76,93 51,96 C24,98 6,78 4,52 C3,26 24,9 48,6 Z",
  "M50,3 C78,6 94,24 96,50 C97,74 78,97 50,95 C26,94 3,77 5,50 C6,24 24,2 50,3 Z",
] as const;

const numberPattern = /-?\d+(?:\.\d+)?/g;
const shapeNumbers = LOGO_SHAPES.map((shape) => shape.match(numberPattern)!.map(Number));
const shapeCommands = LOGO_SHAPES[0].split(numberPattern);

/** The ease of each step between two outlines: the cubic Bézier (0.45, 0) (0.55, 1). */
export function easeInOut(x: number): number {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const curve = (t: number, a: number, b: number) => 3 * (1 - t) * (1 - t) * t * a + 3 * (1 - t) * t * t * b + t * t * t;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 30; i++) {
    const mid = (lo + hi) / 2;
    if (curve(mid, 0.45, 0.55) < x) lo = mid;
    else hi = mid;
  }
  return curve((lo + hi) / 2, 0, 1);
}

/** The outline at `timeMs` of a loop of `loopMs` through the four shapes and back to the first. */
export function logoPathAt(timeMs: number, loopMs: number): string {
  const phase = (((timeMs % loopMs) + loopMs) % loopMs) / loopMs; // 0..1
  const step = Math.min(3, Math.floor(phase * 4));
  const from = shapeNumbers[step]!;
  const to = shapeNumbers[(step + 1) % 4]!;
  const k = easeInOut(phase * 4 - step);
  const values = from.map((v, i) => Math.round((v + (to[i]! - v) * k) * 100) / 100);
  return shapeCommands.map((text, i) => (i < values.length ? text + values[i] : text)).join("");
}

/** How often the outline is recomputed, in ms. */
export const LOGO_TICK_MS = 80;

const listeners = new Set<(now: number) => void>();
let timer: ReturnType<typeof setInterval> | null = null;

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/**
 * Calls `listener` with the time every LOGO_TICK_MS while the page is visible; one timer serves
 * every mark on the page. Nothing ticks when the researcher asked for reduced motion.
 */
export function onLogoTick(listener: (now: number) => void): () => void {
  if (reducedMotion()) return () => {};
  listeners.add(listener);
  timer ??= setInterval(() => {
    if (typeof document !== "undefined" && document.hidden) return;
    const now = performance.now();
    for (const l of listeners) l(now);
  }, LOGO_TICK_MS);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };
}
