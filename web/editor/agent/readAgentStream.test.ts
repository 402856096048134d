import { afterEach, describe, expect, it, vi } from "vitest";
import { deltaBus, sentenceBus, type SentenceMessage } from "./buses";
import { DevTraceLog } from "./devTraceLog";
import { readAgentStream } from "./readAgentStream";
import { SeenEventWindow } from "./seenEvents";
import type { AgentEvent } from "./types";

/** A body that delivers the given byte chunks in order. */
function bodyOf(chunks: (string | Uint8Array)[]): ReadableStream<Uint8Array> {
  const enc = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const c of chunks) controller.enqueue(typeof c === "string" ? enc.encode(c) : c);
      controller.close();
    },
  });
}

async function read(chunks: (string | Uint8Array)[], seen = new SeenEventWindow()) {
  const events: AgentEvent[] = [];
  const terminated = await readAgentStream(bodyOf(chunks), (e) => events.push(e), (id) => seen.check(id));
  return { events, terminated };
}

const line = (e: object) => `data: ${JSON.stringify(e)}\n`;

afterEach(() => vi.restoreAllMocks());

describe("readAgentStream framing", () => {
  const euro = new TextEncoder().encode(line({ type: "thinking", text: "cost €5" }));
  const split = euro.indexOf(0xe2) + 1; // inside the three bytes of "€"

  it.each([
    {
      name: "a character split across chunks decodes whole",
      chunks: [euro.slice(0, split), euro.slice(split)],
      types: ["thinking"],
      text: "cost €5",
    },
    { name: "a carriage return before the line feed is trimmed", chunks: ['data: {"type":"thinking","text":"a"}\r\n'], types: ["thinking"] },
    { name: "data: without a space is ignored", chunks: ['data:{"type":"thinking"}\n', line({ type: "heartbeat" })], types: ["heartbeat"] },
    { name: "a last line without a line feed is not read", chunks: [line({ type: "thinking" }), 'data: {"type":"run.complete"}'], types: ["thinking"] },
    {
      name: "a bad JSON line between good ones is skipped",
      chunks: [line({ type: "step.start" }), "data: {not json\n", line({ type: "step.complete" })],
      types: ["step.start", "step.complete"],
    },
    {
      name: "comment, event: and blank lines are ignored",
      chunks: [": keep-alive\n", "event: x\n", "\n", "data: \n", line({ type: "thinking" })],
      types: ["thinking"],
    },
    { name: "a line split over many chunks", chunks: ['da', 'ta: {"ty', 'pe":"heart', 'beat"}', "\n"], types: ["heartbeat"] },
    { name: "JSON that is not an object is skipped", chunks: ["data: 42\n", "data: null\n", line({ type: "thinking" })], types: ["thinking"] },
  ])("$name", async ({ chunks, types, text }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { events } = await read(chunks);
    expect(events.map((e) => e.type)).toEqual(types);
    if (text) expect(events[0].text).toBe(text);
  });

  it("logs unparseable lines with the fixed text", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    await read(["data: {oops\n"]);
    expect(err).toHaveBeenCalledWith("Failed to parse SSE event:", "{oops", expect.any(Error));
  });
});

describe("readAgentStream on a long backlog", () => {
  // Every clock read moves 40 ms on: a stretch of events ends after every second one.
  const slowClock = () => {
    let t = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (t += 40));
  };
  const backlog = Array.from({ length: 10 }, (_, i) => line({ type: "thinking", text: `e${i}` }));

  it("applies every line once and in order across the page's breaks", async () => {
    slowClock();
    // Lines split over chunk edges, so a break can fall with part of a line still buffered.
    const joined = backlog.join("");
    const { events } = await read([joined.slice(0, 50), joined.slice(50, 333), joined.slice(333)]);
    expect(events.map((e) => e.text)).toEqual(backlog.map((_, i) => `e${i}`));
  });

  it("applies nothing more once stopped during a break", async () => {
    slowClock();
    const stop = new AbortController();
    const applied: unknown[] = [];
    const reading = readAgentStream(
      bodyOf([backlog.join("")]),
      (e) => {
        applied.push(e.text);
        if (applied.length === 3) stop.abort();
      },
      () => false,
      stop.signal,
    );
    await expect(reading).rejects.toMatchObject({ name: "AbortError" });
    expect(applied).toEqual(["e0", "e1", "e2"]);
  });
});

describe("readAgentStream terminal events and ids", () => {
  it.each([
    { type: "run.complete", end: "complete" },
    { type: "run.error", end: "error" },
    { type: "run.cancel", end: "cancel" },
  ])("$type ends the turn on sentenceBus before the callback and counts as terminal", async ({ type, end }) => {
    const order: string[] = [];
    const stop = sentenceBus.listen((m) => order.push(`bus:${m.kind}:${m.kind === "turnEnd" ? m.end + ":" + m.runId : ""}`));
    const events: AgentEvent[] = [];
    const terminated = await readAgentStream(
      bodyOf([line({ type, runId: "r1" })]),
      (e) => {
        order.push(`cb:${e.type}`);
        events.push(e);
      },
      () => false,
    );
    stop();
    expect(terminated).toBe(true);
    expect(order).toEqual([`bus:turnEnd:${end}:r1`, `cb:${type}`]);
  });

  it("a stream without a terminal event answers false", async () => {
    expect((await read([line({ type: "run.start", runId: "r" })])).terminated).toBe(false);
  });

  it("applies an event id once across two streams, and a duplicate terminal does not count", async () => {
    const seen = new SeenEventWindow();
    const first = await read([line({ type: "run.start", id: "e1" }), line({ type: "run.complete", id: "e2", runId: "r" })], seen);
    const second = await read([line({ type: "run.start", id: "e1" }), line({ type: "run.complete", id: "e2", runId: "r" })], seen);
    expect(first.events).toHaveLength(2);
    expect(first.terminated).toBe(true);
    expect(second.events).toHaveLength(0);
    expect(second.terminated).toBe(false);
  });

  it("events with an empty or missing id are always applied", async () => {
    const seen = new SeenEventWindow();
    const { events } = await read([line({ type: "a", id: "" }), line({ type: "a", id: "" }), line({ type: "a" })], seen);
    expect(events).toHaveLength(3);
  });
});

describe("readAgentStream sentences and deltas", () => {
  it("routes sentences and deltas to the buses with the turn key and nowhere else", async () => {
    const sentences: SentenceMessage[] = [];
    const deltas: unknown[] = [];
    const s = sentenceBus.listen((m) => sentences.push(m));
    const d = deltaBus.listen((m) => deltas.push(m));
    const before = DevTraceLog.entries().length ? DevTraceLog.entries()[DevTraceLog.entries().length - 1].id : 0;
    const { events } = await read([
      line({ type: "sentence", turnId: "t1", runId: "r", idx: 0, text: "Hello." }),
      line({ type: "sentence", turnId: "", runId: "r", idx: 1, text: "Two." }),
      line({ type: "delta", text: "piece" }),
    ]);
    s();
    d();
    expect(events).toEqual([]);
    expect(sentences).toEqual([
      { kind: "sentence", turnId: "t1", idx: 0, text: "Hello." },
      { kind: "sentence", turnId: "r", idx: 1, text: "Two." },
    ]);
    expect(deltas).toEqual([{ turnId: "unknown", text: "piece" }]);
    const after = DevTraceLog.entries().filter((e) => e.id > before);
    expect(after).toEqual([]);
  });

  it.each([
    { name: "sentence with a non-numeric idx", event: { type: "sentence", idx: "1", text: "x" } },
    { name: "delta without text", event: { type: "delta" } },
  ])("$name falls through to the log and the callback", async ({ event }) => {
    const { events } = await read([line(event)]);
    expect(events).toEqual([event]);
    const last = DevTraceLog.entries()[DevTraceLog.entries().length - 1];
    expect(last).toMatchObject({ kind: "agent", label: event.type });
  });

  it.each([
    { type: "tool.preparing", kind: "tool" },
    { type: "tool.call", kind: "tool" },
    { type: "tool.result", kind: "tool" },
    { type: "section.add", kind: "agent" },
  ])("logs $type as $kind with the whole event", async ({ type, kind }) => {
    const ev = { type, callId: "c" };
    await read([line(ev)]);
    const last = DevTraceLog.entries()[DevTraceLog.entries().length - 1];
    expect(last).toMatchObject({ kind, label: type, data: ev });
  });
});

describe("buses", () => {
  it.each([
    { name: "sentence", msg: { kind: "sentence", turnId: "t", idx: 0, text: "x" } as SentenceMessage, text: "sentenceBus listener threw:" },
    { name: "turn end", msg: { kind: "turnEnd", runId: "r", end: "complete" } as SentenceMessage, text: "sentenceBus turnEnd listener threw:" },
    { name: "interrupt", msg: { kind: "interrupt" } as SentenceMessage, text: "sentenceBus interrupt listener threw:" },
  ])("a throwing $name listener is logged and the others still run", ({ msg, text }) => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: unknown[] = [];
    const a = sentenceBus.listen(() => {
      throw new Error("boom");
    });
    const b = sentenceBus.listen((m) => got.push(m));
    sentenceBus.publish(msg);
    a();
    b();
    expect(got).toEqual([msg]);
    expect(err).toHaveBeenCalledWith(text, expect.any(Error));
  });

  it("a throwing delta listener is logged and the event is still applied", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: unknown[] = [];
    const a = deltaBus.listen(() => {
      throw new Error("boom");
    });
    const b = deltaBus.listen((m) => got.push(m));
    const { events } = await read([line({ type: "delta", turnId: "t", text: "x" }), line({ type: "thinking" })]);
    a();
    b();
    expect(got).toEqual([{ turnId: "t", text: "x" }]);
    expect(events.map((e) => e.type)).toEqual(["thinking"]);
    expect(err).toHaveBeenCalledWith("deltaBus listener threw:", expect.any(Error));
  });
});

describe("SeenEventWindow", () => {
  it("forgets the oldest id once more than 5000 are recorded", () => {
    const w = new SeenEventWindow();
    for (let i = 0; i < 5001; i++) expect(w.check(`e${i}`)).toBe(false);
    expect(w.size).toBe(5000);
    expect(w.check("e5000")).toBe(true);
    expect(w.check("e1")).toBe(true);
    expect(w.check("e0")).toBe(false); // left the window, so it counts as new again
  });

  it("stays bounded over a long page life", () => {
    const w = new SeenEventWindow(10);
    for (let i = 0; i < 1000; i++) w.check(`x${i}`);
    expect(w.size).toBe(10);
    expect(w.check("x995")).toBe(true);
    expect(w.check("x989")).toBe(false);
  });
});
