import { describe, expect, it } from "vitest";
import { RevealQueue } from "./revealqueue";

function harness() {
  let now = 1000;
  let frames: (() => void)[] = [];
  const queue = new RevealQueue({ now: () => now, requestFrame: (cb) => frames.push(cb) });
  return {
    queue,
    advance(ms: number) {
      now += ms;
      const due = frames;
      frames = [];
      for (const f of due) f();
    },
    pendingFrames: () => frames.length,
  };
}

describe("RevealQueue", () => {
  it("chains reveals with 250 ms between them", () => {
    const h = harness();
    h.queue.enqueue("a", "", "Hello world"); // 4800 ms, starts now
    h.queue.enqueue("b", "", "Second text"); // starts 250 ms after a ends
    expect(h.queue.chainEnd).toBe(1000 + 4800 + 250 + 4800);
    h.advance(2400);
    expect(h.queue.shown("a")).toBe("Hello");
    expect(h.queue.shown("b")).toBe("");
    h.advance(2400 + 100);
    expect(h.queue.isRevealing("a")).toBe(false);
    expect(h.queue.shown("a")).toBeUndefined();
    expect(h.queue.shown("b")).toBe("");
    h.advance(150 + 2400);
    expect(h.queue.shown("b")).toBe("Secon");
  });

  it("starts at once when the chain lies in the past", () => {
    const h = harness();
    h.queue.enqueue("a", "", "ab");
    h.advance(10000);
    expect(h.queue.size).toBe(0);
    h.queue.enqueue("b", "", "cdef");
    h.advance(2400);
    expect(h.queue.shown("b")).toBe("cd");
  });

  it("replaces an earlier reveal of the same chunk and moves it to the back", () => {
    const h = harness();
    h.queue.enqueue("a", "", "first text");
    h.queue.enqueue("b", "", "other text");
    h.queue.enqueue("a", "", "second text");
    expect(h.queue.size).toBe(2);
    expect(h.queue.firstRevealing()).toBe("b");
  });

  it("shortens reveals from the seventh in the queue", () => {
    const h = harness();
    for (let i = 0; i < 6; i++) h.queue.enqueue(`c${i}`, "", "Hello world");
    const before = h.queue.chainEnd;
    h.queue.enqueue("c6", "", "Hello world");
    expect(h.queue.chainEnd - before).toBe(250 + 4800 * 0.6);
  });

  it("finishes one chunk or all of them at once and resets the chain", () => {
    const h = harness();
    h.queue.enqueue("a", "", "Hello world");
    h.queue.enqueue("b", "", "Hello world");
    h.queue.finish("a");
    expect(h.queue.isRevealing("a")).toBe(false);
    h.queue.finishAll();
    expect(h.queue.size).toBe(0);
    expect(h.queue.chainEnd).toBe(0);
    h.advance(16);
    expect(h.pendingFrames()).toBe(0);
  });

  it("ticks on frames only while reveals remain", () => {
    const h = harness();
    let changes = 0;
    h.queue.subscribe(() => changes++);
    h.queue.enqueue("a", "", "abcd");
    expect(h.pendingFrames()).toBe(1);
    h.advance(16);
    expect(h.pendingFrames()).toBe(1);
    h.advance(5000);
    expect(h.pendingFrames()).toBe(0);
    expect(changes).toBeGreaterThanOrEqual(3);
  });
});
