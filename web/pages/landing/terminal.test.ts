import { describe, expect, it } from "vitest";
import { TERMINAL_SCRIPT, delayBefore, lineTimes, type TerminalLine } from "./terminal";

const line = (kind: TerminalLine["kind"]): TerminalLine => ({ kind, text: kind });

describe("terminal replay timing", () => {
  it.each([
    { kinds: ["cmd"], times: [0] },
    { kinds: ["out", "cmd"], times: [0, 800] },
    { kinds: ["cmd", "out", "tool", "done", "blank", "cmd"], times: [0, 400, 800, 1200, 1400, 2200] },
    { kinds: ["blank", "blank"], times: [0, 200] },
  ] as { kinds: TerminalLine["kind"][]; times: number[] }[])("$kinds", ({ kinds, times }) => {
    expect(lineTimes(kinds.map(line))).toEqual(times);
  });

  it("uses every line style in the fixed script and starts with a command", () => {
    expect(TERMINAL_SCRIPT[0].kind).toBe("cmd");
    expect(new Set(TERMINAL_SCRIPT.map((l) => l.kind))).toEqual(new Set(["cmd", "tool", "done", "out", "blank"]));
    expect(delayBefore("tool")).toBe(400);
  });
});
