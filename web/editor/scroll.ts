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

/** The page offset that puts an element in the free band, within the page's scroll range. */
function bandTop(el: Element): number {
  const rect = el.getBoundingClientRect();
  const top = standardScrollTop(rect.top + window.scrollY, rect.height, window.innerHeight);
  return Math.round(Math.max(0, Math.min(top, document.documentElement.scrollHeight - window.innerHeight)));
}

/** The standard scroll under way: its element and the offset it glides to. */
let glide: { el: Element; top: number; until: number } | null = null;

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
  const top = bandTop(g.el);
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

/** Smoothly scrolls the page so an element sits in the band between the header and the voice bar. */
export function standardScroll(el: Element): void {
  const top = bandTop(el);
  const running = glide !== null;
  glide = { el, top, until: performance.now() + glideLimitMs };
  window.scrollTo({ top, behavior: "smooth" });
  if (!running) requestAnimationFrame(() => afterLayout(keepAim));
}
