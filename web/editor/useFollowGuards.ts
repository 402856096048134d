import { useEffect } from "preact/hooks";
import { afterLayout } from "./afterLayout";
import { cancelsKey, revealFollowDelta } from "./followmode";
import type { RevealQueue } from "./revealqueue";

/** Attribute that marks the side panels whose own scrolling stays free while the agent steers. */
export const sidePanelAttr = "data-side-panel";

function sidePanelOf(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? target.closest<HTMLElement>(`[${sidePanelAttr}]`) : null;
}

function scrollAreaOf(panel: HTMLElement): HTMLElement {
  return panel.querySelector<HTMLElement>("[data-scroll-area]") ?? panel;
}

function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.tagName === "SELECT";
}

/**
 * While the agent steers (a run is active and follow mode on), the user's scrolling of the page
 * is cancelled; side panels keep scrolling; a double-click on the page hands the wheel back.
 * While follow mode is on, the first revealing chunk is kept above the voice bar band.
 */
export function useFollowGuards(steering: boolean, followOn: boolean, reveals: RevealQueue, chunkElement: (id: string) => HTMLElement | undefined, release: () => void): void {
  useEffect(() => {
    if (!steering) return;
    const onWheel = (e: WheelEvent) => {
      const panel = sidePanelOf(e.target);
      e.preventDefault();
      if (panel) scrollAreaOf(panel).scrollTop += e.deltaY;
    };
    const onTouchMove = (e: TouchEvent) => {
      if (e.touches.length === 1 && !sidePanelOf(e.target)) e.preventDefault();
    };
    const onKey = (e: KeyboardEvent) => {
      if (cancelsKey(e.key === " " ? "Space" : e.key, isTextField(e.target), !!sidePanelOf(e.target))) e.preventDefault();
    };
    const onDoubleClick = (e: MouseEvent) => {
      if (!sidePanelOf(e.target)) release();
    };
    window.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("touchmove", onTouchMove, { passive: false });
    window.addEventListener("keydown", onKey);
    window.addEventListener("dblclick", onDoubleClick);
    document.documentElement.classList.add("q-steering");
    return () => {
      window.removeEventListener("wheel", onWheel);
      window.removeEventListener("touchmove", onTouchMove);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("dblclick", onDoubleClick);
      document.documentElement.classList.remove("q-steering");
    };
  }, [steering, release]);

  useEffect(() => {
    if (!followOn) return;
    // Measured after the frame's layout, which already holds the text this step revealed.
    let queued = false;
    let cancel = () => {};
    const keepInView = () => {
      queued = false;
      const id = reveals.firstRevealing();
      const el = id ? chunkElement(id) : undefined;
      if (!el) return;
      const delta = revealFollowDelta(el.getBoundingClientRect().bottom, window.innerHeight);
      if (delta > 0) window.scrollBy({ top: delta, behavior: "instant" as ScrollBehavior });
    };
    const unsubscribe = reveals.onStep(() => {
      if (queued) return;
      queued = true;
      cancel = afterLayout(keepInView);
    });
    return () => {
      cancel();
      unsubscribe();
    };
  }, [followOn, reveals, chunkElement]);
}
