import { useEffect } from "preact/hooks";
import { hostAvailable } from "./host";
import { startsWindowDrag } from "./dragRule";
import { hostInvoke } from "./hostCommands";

/** Lets the user move the host window by the page's top strip; renders nothing. */
export function TitleBarDragRegion() {
  useEffect(() => {
    if (!hostAvailable()) return;
    const onMouseDown = (event: MouseEvent) => {
      if (!startsWindowDrag(event)) return;
      event.preventDefault();
      hostInvoke("window_start_dragging").catch((err) => console.error("[TitleBarDragRegion]", err));
    };
    document.addEventListener("mousedown", onMouseDown);
    return () => document.removeEventListener("mousedown", onMouseDown);
  }, []);
  return null;
}
