import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import { scrollToMiddle } from "../scroll";

/** Where the ring goes: the focused section's box, 4 px outside on every side, in page coordinates. */
function ringBox(el: HTMLElement) {
  const r = el.getBoundingClientRect();
  return { top: r.top + window.scrollY - 4, left: r.left + window.scrollX - 4, width: r.width + 8, height: r.height + 8 };
}

/**
 * A pulsing ring around the section the agent looks at; follows its size and the window's. The
 * section may be drawn a frame after the focus arrives (a section the run has just added), so
 * the ring looks for its element on each frame until it is there.
 */
export function FocusRing({ sectionId, element }: { sectionId: string; element: (id: string) => HTMLElement | undefined }) {
  const [box, setBox] = useState<ReturnType<typeof ringBox> | null>(null);
  useLayoutEffect(() => {
    let frame = 0;
    let stop = () => {};
    const attach = () => {
      const el = element(sectionId);
      if (!el) {
        setBox(null);
        frame = requestAnimationFrame(attach);
        return;
      }
      const measure = () => setBox(ringBox(el));
      // A resize observer reports the element once after the next layout: measuring then spares
      // the page a forced layout in the middle of the frame that moved the focus.
      const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
      if (observer) observer.observe(el);
      else measure();
      window.addEventListener("resize", measure);
      stop = () => {
        observer?.disconnect();
        window.removeEventListener("resize", measure);
      };
    };
    attach();
    return () => {
      cancelAnimationFrame(frame);
      stop();
    };
  }, [sectionId, element]);
  if (!box) return null;
  return <div class="qa-focus-ring" style={{ top: box.top, left: box.left, width: box.width, height: box.height }} data-testid="focus-ring" />;
}

/** Focus scrolling: the block, else the citation mark, else the section, one frame after a focus change. */
export function useFocusScroll(
  focus: { sectionId: string | null; blockId: string | null; citationRefId: string | null; pulse: number },
  sectionElement: (id: string) => HTMLElement | undefined,
  scrollSection: (id: string) => void,
): void {
  useEffect(() => {
    const { sectionId, blockId, citationRefId } = focus;
    if (!sectionId) return;
    let frame = requestAnimationFrame(() => {
      if (blockId) {
        const block = document.querySelector(`[data-block-id="${CSS.escape(blockId)}"]`);
        if (block) scrollToMiddle(block);
        return;
      }
      if (citationRefId) {
        const findMark = () => {
          const marks = [...document.querySelectorAll<HTMLElement>(`.q-cite[data-ref-id="${CSS.escape(citationRefId)}"]`)];
          const section = sectionElement(sectionId);
          return marks.find((m) => section?.contains(m)) ?? marks[marks.length - 1];
        };
        const mark = findMark();
        if (mark) return scrollToMiddle(mark);
        frame = requestAnimationFrame(() => {
          const again = findMark();
          if (again) scrollToMiddle(again);
          else scrollSection(sectionId);
        });
        return;
      }
      scrollSection(sectionId);
    });
    return () => cancelAnimationFrame(frame);
  }, [focus.sectionId, focus.blockId, focus.citationRefId, focus.pulse]);
}
