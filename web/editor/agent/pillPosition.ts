/** Where the debug pill sits, as distances from the top and right edges, and how a drag moves it. */

export const PILL_STORAGE_KEY = "devPanelPillPos";
export const DRAG_THRESHOLD = 4;

export interface PillPosition {
  top: number;
  right: number;
}

/** The stored position, or 8/12 unless both are numbers. */
export function readPillPosition(stored: string | null): PillPosition {
  try {
    const value: unknown = stored ? JSON.parse(stored) : null;
    if (value && typeof value === "object") {
      const { top, right } = value as Record<string, unknown>;
      if (typeof top === "number" && typeof right === "number" && Number.isFinite(top) && Number.isFinite(right)) return { top, right };
    }
  } catch {
    // fall back to the default corner
  }
  return { top: 8, right: 12 };
}

/** Whether a pointer movement from the press makes it a drag. */
export function isDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > DRAG_THRESHOLD;
}

/** The pill's position after moving by (dx, dy), kept inside the window. */
export function draggedPosition(start: PillPosition, dx: number, dy: number, windowWidth: number, windowHeight: number): PillPosition {
  const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));
  return {
    top: clamp(start.top + dy, 4, windowHeight - 30),
    right: clamp(start.right - dx, 4, windowWidth - 50),
  };
}
