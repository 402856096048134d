// The standard scroll: an element centred in the band free of the header and the voice bar.
import { afterLayout } from "./afterLayout";

/** Space kept free at the top of the viewport by the header, in px. */
export const headerBand = 72;
/** Space kept free at the bottom by the voice bar when centring, in px. */
export const footerBand = 160;

/** Page scroll offset that centres an element in the free band, or aligns it to the band's top when taller. */
export function standardScrollTop(elementTopOnPage: number, elementHeight: number, viewportHeight: number): number {
  return elementTopOnPage - headerBand - Math.max(0, (viewportHeight - headerBand - footerBand - elementHeight) / 2);
}

/** A page offset held within the page's scroll range. */
function inRange(top: number): number {
  return Math.round(Math.max(0, Math.min(top, document.documentElement.scrollHeight - window.innerHeight)));
}

/** The page offset that puts an element in the free band. */
function bandTop(el: Element): number {
  const rect = el.getBoundingClientRect();
  return inRange(standardScrollTop(rect.top + window.scrollY, rect.height, window.innerHeight));
}

/** The page offset that puts an element's middle in the middle of the window. */
function middleTop(el: Element): number {
  const rect = el.getBoundingClientRect();
  return inRange(rect.top + window.scrollY - (window.innerHeight - rect.height) / 2);
}

/** The smooth scroll under way: its element, how its offset is found, and the offset it glides to. */
let glide: { el: Element; aim: (el: Element) => number; top: number; until: number } | null = null;

/** A glide gives up after this long, arrived or not, in ms. */
const glideLimitMs = 2000;

/**
 * Chunks far from the viewport are laid out at an estimated height until they come near (see the
 * stylesheet), so a glide across them finds its element moving as they take their real size. Each
 * frame, after layout, the glide aims again when its element's place has changed, until it arrives.
 */
function keepAim(): void {
  const g = glide;
  if (!g) return;
  if (!g.el.isConnected || performance.now() > g.until) {
    glide = null;
    return;
  }
  const top = g.aim(g.el);
  if (Math.abs(top - g.top) > 1) {
    g.top = top;
    window.scrollTo({ top, behavior: "smooth" });
  } else if (Math.abs(window.scrollY - top) <= 1) {
    glide = null;
    return;
  }
  requestAnimationFrame(() => afterLayout(keepAim));
}

// The user's own scrolling ends a glide; it is not fought.
if (typeof window !== "undefined") {
  for (const type of ["wheel", "touchstart", "mousedown", "keydown"]) {
    window.addEventListener(type, () => (glide = null), { passive: true, capture: true });
  }
}

function glideTo(el: Element, aim: (el: Element) => number): void {
  const top = aim(el);
  const running = glide !== null;
  glide = { el, aim, top, until: performance.now() + glideLimitMs };
  window.scrollTo({ top, behavior: "smooth" });
  if (!running) requestAnimationFrame(() => afterLayout(keepAim));
}

/** Smoothly scrolls the page so an element sits in the band between the header and the voice bar. */
export function standardScroll(el: Element): void {
  glideTo(el, bandTop);
}

/** Smoothly scrolls the page so an element sits in the middle of the window. */
export function scrollToMiddle(el: Element): void {
  glideTo(el, middleTop);
}
