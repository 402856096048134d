import { useCallback } from "preact/hooks";

/** Starts a drag that resizes a panel: width at start plus the pointer's travel (times `direction`), clamped. */
export function usePanelResize(width: number, setWidth: (w: number) => void, min: number, max: number, direction: 1 | -1 = 1) {
  return useCallback(
    (e: PointerEvent) => {
      e.preventDefault();
      const startX = e.clientX;
      const startWidth = width;
      const root = document.documentElement;
      root.classList.add("q-resizing");
      const move = (ev: PointerEvent) => setWidth(Math.max(min, Math.min(max, startWidth + direction * (ev.clientX - startX))));
      const up = () => {
        root.classList.remove("q-resizing");
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
    },
    [width, setWidth, min, max, direction],
  );
}
