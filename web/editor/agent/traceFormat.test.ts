import { describe, expect, it } from "vitest";
import { charCount, formatArguments, traceDuration, traceTokens, turnTiming, turnTokens, type TraceTurn } from "./traceFormat";
import { DevTraceLog, TraceLog, formatTraceTime, paddedKindLabel, traceDataPreview, traceDataFull, hasTraceData } from "./devTraceLog";

const turn = (over: Partial<TraceTurn>): TraceTurn => ({ turn: 1, messages: [], response: {}, ...over });

describe("trace texts", () => {
  it.each([
    [undefined, ""],
    [50, "<0.1s"],
    [2400, "2.4s"],
    [9999, "10.0s"],
    [12000, "12s"],
  ])("traceDuration(%s) = %s", (ms, t) => expect(traceDuration(ms)).toBe(t));

  it.each([
    [undefined, ""],
    [456, "456"],
    [4200, "4.2k"],
    [12300, "12k"],
    [18000, "18k"],
  ])("traceTokens(%s) = %s", (n, t) => expect(traceTokens(n)).toBe(t));

  it.each([
    [turn({}), null],
    [turn({ toolDurations: { a: 0 } }), null],
    [turn({ toolDurations: { a: 700, b: 500 } }), { text: "tools 1.2s", title: "total 1.2s" }],
    [turn({ llmDurationMs: 3100, toolDurations: { a: 400 } }), { text: "llm 3.1s · tools 0.4s", title: "total 3.5s" }],
    [turn({ llmDurationMs: 3100 }), { text: "llm 3.1s", title: "total 3.1s" }],
  ])("turnTiming %#", (t, want) => expect(turnTiming(t)).toEqual(want));

  it.each([
    [turn({}), null],
    [turn({ usage: {} }), null],
    [turn({ usage: { promptTokens: 12300, completionTokens: 456, totalTokens: 12756 } }), { text: "12k↑ 456↓", title: "prompt 12300 · completion 456 · total 12756" }],
    [turn({ usage: { promptTokens: 5 } }), { text: "5↑ ↓", title: "prompt 5 · completion ? · total ?" }],
  ])("turnTokens %#", (t, want) => expect(turnTokens(t)).toEqual(want));

  it.each([
    ['{"id":"c3","n":1}', '{\n  "id": "c3",\n  "n": 1\n}'],
    ["{not json", "{not json"],
    ["", "(no arguments)"],
    [undefined, "(no arguments)"],
  ])("formatArguments(%j)", (args, out) => expect(formatArguments(args)).toBe(out));

  it("writes character counts with the platform's separators", () => {
    expect(charCount(12000)).toBe(`${(12000).toLocaleString()} chars`);
  });
});

describe("DevTraceLog", () => {
  it("keeps only the latest 500 entries and ids keep rising after a clear", () => {
    const log = new TraceLog();
    for (let i = 0; i < 510; i++) log.push("info", `e${i}`);
    expect(log.entries()).toHaveLength(500);
    expect(log.entries()[0]).toMatchObject({ id: 11, label: "e10" });
    log.clear();
    expect(log.entries()).toHaveLength(0);
    log.push("api", "after");
    expect(log.entries()[0].id).toBe(511);
  });

  it("tells watchers after every push and clear until they stop watching", () => {
    const log = new TraceLog();
    let calls = 0;
    const stop = log.watch(() => calls++);
    log.push("voice", "a");
    log.clear();
    stop();
    log.push("voice", "b");
    expect(calls).toBe(2);
  });

  it("the page log is shared and bounded", () => {
    for (let i = 0; i < 600; i++) DevTraceLog.push("info", "x");
    expect(DevTraceLog.entries().length).toBe(500);
  });

  it.each([
    ["voice", "VOICE"],
    ["transcript", "STT  "],
    ["api", "API  "],
    ["error", "ERR  "],
  ] as const)("pads %s to %j", (kind, label) => expect(paddedKindLabel(kind)).toBe(label));

  it("formats times and data previews", () => {
    expect(formatTraceTime(new Date(2026, 0, 1, 3, 4, 5, 7).getTime())).toBe("03:04:05.007");
    expect(traceDataPreview("x".repeat(241))).toBe("x".repeat(240) + "…");
    expect(traceDataPreview({ a: 1 })).toBe('{"a":1}');
    expect(traceDataFull({ a: 1 })).toBe('{\n  "a": 1\n}');
    expect([undefined, null, "", 0, {}].map(hasTraceData)).toEqual([false, false, false, true, true]);
  });
});
