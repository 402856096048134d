import { describe, expect, it } from "vitest";
import { formatTimeAgo } from "./time";

const now = Date.parse("2026-03-10T12:00:00Z");
const ago = (ms: number) => new Date(now - ms).toISOString().replace("Z", "");
const MIN = 60_000;

describe("formatTimeAgo", () => {
  it.each([
    { at: ago(59_999), expected: "just now" },
    { at: new Date(now + 5 * MIN).toISOString(), expected: "just now" },
    { at: ago(MIN), expected: "1 min ago" },
    { at: ago(59 * MIN), expected: "59 min ago" },
    { at: ago(60 * MIN), expected: "1 hour ago" },
    { at: ago(119 * MIN), expected: "1 hour ago" },
    { at: ago(23 * 60 * MIN), expected: "23 hours ago" },
    { at: ago(24 * 60 * MIN), expected: "1 day ago" },
    { at: ago(6 * 24 * 60 * MIN), expected: "6 days ago" },
    { at: ago(7 * 24 * 60 * MIN), expected: "1 week ago" },
    { at: ago(365 * 24 * 60 * MIN), expected: "52 weeks ago" },
    { at: "not a time", expected: "just now" },
  ])("$at reads $expected", ({ at, expected }) => {
    expect(formatTimeAgo(at, now)).toBe(expected);
  });

  it("reads a time without the trailing Z as UTC, the same as with it", () => {
    expect(formatTimeAgo("2026-03-10T09:00:00", now)).toBe("3 hours ago");
    expect(formatTimeAgo("2026-03-10T09:00:00Z", now)).toBe("3 hours ago");
  });
});
