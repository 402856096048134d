import type { HostBridge } from "./host";

/**
 * The bridge client: performs one host command call. Loaded on first use and only inside the
 * host, so it lives in its own script file.
 */
export async function callHost(command: string, args: Record<string, unknown>): Promise<unknown> {
  const bridge: HostBridge | undefined = window.__QUORIX_HOST__;
  if (!bridge) throw new Error("Quorix desktop host is not available");
  try {
    return await bridge.invoke(command, args);
  } catch (err) {
    throw err instanceof Error ? err : new Error(String(err));
  }
}
