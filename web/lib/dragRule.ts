/** Elements that keep their own pointer behaviour inside the drag strip. */
export const noDragSelector = 'button, a, input, select, textarea, [role="button"], [data-no-drag]';

/** Height of the top strip, in CSS pixels, by which the window can be dragged. */
export const dragStripHeight = 44;

/** The parts of a mouse-down that decide whether it starts a window drag. */
export interface DragPress {
  button: number;
  clientY: number;
  target: EventTarget | null;
}

/** Whether a mouse-down should start dragging the window. */
export function startsWindowDrag(press: DragPress): boolean {
  if (press.button !== 0) return false;
  if (press.clientY > dragStripHeight) return false;
  const target = press.target as Element | null;
  if (target && typeof target.closest === "function" && target.closest(noDragSelector)) return false;
  return true;
}
