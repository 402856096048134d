/** The download page's fixed platform data and the detection of the visitor's platform. */

export type PlatformId = "mac-arm" | "mac" | "windows" | "linux";

export interface PlatformCard {
  id: PlatformId;
  name: string;
  extension: string;
  size: string;
  version: string;
  download: string | null;
}

export const PLATFORMS: readonly PlatformCard[] = [
  { id: "mac-arm", name: "macOS (Apple Silicon)", extension: ".dmg", size: "22 MB", version: "0.1.0", download: "/downloads/Quorix_0.1.0_aarch64.dmg" },
  { id: "mac", name: "macOS (Intel)", extension: ".dmg", size: "-", version: "0.1.0", download: null },
  { id: "windows", name: "Windows", extension: ".exe", size: "-", version: "0.1.0", download: null },
  { id: "linux", name: "Linux", extension: ".AppImage", size: "-", version: "0.1.0", download: null },
];

/** What detection reads from the browser. */
export interface PlatformSignals {
  userAgent: string;
  platform: string;
  maxTouchPoints: number;
}

/** The visitor's platform from the lower-cased user agent, or "unknown". */
export function detectPlatform({ userAgent, platform, maxTouchPoints }: PlatformSignals): PlatformId | "unknown" {
  const agent = userAgent.toLowerCase();
  if (agent.includes("mac")) {
    return agent.includes("arm") || (platform === "MacIntel" && maxTouchPoints > 0) ? "mac-arm" : "mac";
  }
  if (agent.includes("win")) return "windows";
  if (agent.includes("linux")) return "linux";
  return "unknown";
}

/** The cards in display order: the recommended one first, the others in their fixed order. */
export function orderCards(detected: PlatformId | "unknown"): PlatformCard[] {
  const first = PLATFORMS.filter((card) => card.id === detected);
  return [...first, ...PLATFORMS.filter((card) => card.id !== detected)];
}

/** The browser's own signals. */
export function browserSignals(): PlatformSignals {
  return { userAgent: navigator.userAgent, platform: navigator.platform, maxTouchPoints: navigator.maxTouchPoints ?? 0 };
}
