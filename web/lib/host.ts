/** The object the desktop host injects before any page script runs. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __QUORIX_HOST__?: HostBridge;
  }
}

/** True when the screen runs inside the desktop host (its bridge object is present). */
export function hostAvailable(): boolean {
  return typeof window !== "undefined" && typeof window.__QUORIX_HOST__ !== "undefined";
}
