import { useEffect } from "preact/hooks";

/** Share of an element that must be in view before it fades in. */
export const REVEAL_THRESHOLD = 0.15;

/** Fades in every `.reveal` element the first time 15 % of it enters the viewport. */
export function useReveal(): void {
  useEffect(() => {
    const elements = [...document.querySelectorAll<HTMLElement>(".reveal")];
    if (typeof IntersectionObserver === "undefined") {
      elements.forEach((el) => el.classList.add("revealed"));
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (entry.isIntersecting && entry.intersectionRatio >= REVEAL_THRESHOLD) {
            entry.target.classList.add("revealed");
            observer.unobserve(entry.target);
          }
        }
      },
      { threshold: REVEAL_THRESHOLD },
    );
    elements.forEach((el) => observer.observe(el));
    return () => observer.disconnect();
  }, []);
}
