// The standard scroll: an element centred in the band free of the header and the voice bar.

/** Space kept free at the top of the viewport by the header, in px. */
export const headerBand = 72;
/** Space kept free at the bottom by the voice bar when centring, in px. */
export const footerBand = 160;

/** Page scroll offset that centres an element in the free band, or aligns it to the band's top when taller. */
export function standardScrollTop(elementTopOnPage: number, elementHeight: number, viewportHeight: number): number {
  return elementTopOnPage - headerBand - Math.max(0, (viewportHeight - headerBand - footerBand - elementHeight) / 2);
}
