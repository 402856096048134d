import { describe, expect, it } from "vitest";
import { clockTime, contextMeter, formatElapsed, formatSize, formatTokens, headerStatus, heartbeatSeconds, relativeTime } from "./texts";

describe("context meter", () => {
  it.each([
    { tokens: 192000, percent: 75, color: "warning", tip: "192k / 256k", font: 8 },
    { tokens: 230000, percent: 90, color: "danger", tip: "230k / 256k", font: 8 },
    { tokens: 300000, percent: 100, color: "danger", tip: "300k / 256k", font: 7 },
    { tokens: 0, percent: 0, color: "accent", tip: "0 / 256k", font: 8 },
    { tokens: 7500, percent: 3, color: "accent", tip: "7.5k / 256k", font: 8 },
    { tokens: 153600, percent: 60, color: "warning", tip: "154k / 256k", font: 8 },
  ])("$tokens prompt tokens → $percent% $color", ({ tokens, percent, color, tip, font }) => {
    const m = contextMeter(tokens);
    expect(m.percent).toBe(percent);
    expect(m.color).toBe(color);
    expect(m.tooltip).toEqual([tip, `Context window · ${percent}%`]);
    expect(m.ariaLabel).toBe(`Context ${percent}% used`);
    expect(m.centre).toBe(String(percent));
    expect(m.fontSize).toBe(font);
    expect(m.fraction).toBeLessThanOrEqual(1);
  });

  it("shows a dash and no data without usage", () => {
    const m = contextMeter(null);
    expect(m).toMatchObject({ centre: "–", hasData: false, tooltip: ["No data yet", "Context window · 0%"] });
  });
});

describe("short texts", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1.0k"],
    [7500, "7.5k"],
    [10000, "10k"],
    [256000, "256k"],
  ])("formatTokens(%d) = %s", (n, t) => expect(formatTokens(n)).toBe(t));

  it.each([
    [0, "0"],
    [1, "1B"],
    [512, "512B"],
    [1023, "1023B"],
    [1024, "1.0KB"],
    [2560, "2.5KB"],
  ])("formatSize(%d) = %s", (n, t) => expect(formatSize(n)).toBe(t));

  it.each([
    [0, "0s"],
    [42_900, "42s"],
    [59_999, "59s"],
    [60_000, "1m 0s"],
    [125_000, "2m 5s"],
    [-5, "0s"],
  ])("formatElapsed(%d) = %s", (n, t) => expect(formatElapsed(n)).toBe(t));

  it.each([
    [0, 1],
    [400, 1],
    [1499, 1],
    [1500, 2],
    [12_345, 12],
  ])("heartbeatSeconds(%d) = %d", (ms, s) => expect(heartbeatSeconds(ms)).toBe(s));

  it.each([
    ["idle", 0, "idle"],
    ["idle", 1, "1 turn"],
    ["idle", 4, "4 turns"],
    ["running", 4, "thinking…"],
    ["complete", 2, "complete"],
    ["error", 0, "error"],
    ["cancelled", 0, "cancelled"],
  ])("header status %s with %d turns = %s", (s, n, t) => expect(headerStatus(s, n)).toBe(t));
});

describe("relativeTime", () => {
  // Local-time anchors so calendar-day rules do not depend on the machine's zone.
  const now = new Date(2026, 2, 7, 20, 30, 0).getTime();
  const iso = (d: Date) => d.toISOString();
  it.each([
    ["unreadable", "not a time", ""],
    ["empty", "", ""],
    ["seconds ago", iso(new Date(now - 59_000)), "just now"],
    ["in the future", iso(new Date(now + 5_000)), "just now"],
    ["minutes", iso(new Date(now - 5 * 60_000)), "5m ago"],
    ["59 minutes", iso(new Date(now - 59 * 60_000 - 59_000)), "59m ago"],
    ["hours same day", iso(new Date(2026, 2, 7, 17, 0)), "3h ago"],
    ["12 hours same day", iso(new Date(2026, 2, 7, 8, 5)), "08:05"],
    ["yesterday", iso(new Date(2026, 2, 6, 23, 0)), "3/6"],
    ["last year", iso(new Date(2025, 11, 25, 9, 0)), "12/25"],
  ])("%s", (_name, at, text) => {
    expect(relativeTime(at, now)).toBe(text);
  });

  it("reads a service time without a zone as UTC", () => {
    const base = Date.UTC(2026, 0, 1, 12, 0, 0);
    expect(relativeTime("2026-01-01T11:50:00", base)).toBe("10m ago");
    expect(relativeTime("2026-01-01 11:50:00", base)).toBe("10m ago");
  });

  it("clockTime gives two-digit local hours and minutes", () => {
    expect(clockTime(new Date(2026, 0, 1, 7, 3).toISOString())).toBe("07:03");
    expect(clockTime("garbage")).toBe("");
  });
});
