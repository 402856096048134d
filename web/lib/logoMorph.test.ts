import { afterEach, describe, expect, it, vi } from "vitest";
import { LOGO_SHAPES, LOGO_TICK_MS, easeInOut, logoPathAt, onLogoTick } from "./logoMorph";

const numbers = (path: string) => path.match(/-?\d+(?:\.\d+)?/g)!.map(Number);

describe("logo morph", () => {
  it.each([
    { at: 0, loop: 8000, shape: 0 },
    { at: 2000, loop: 8000, shape: 1 },
    { at: 4000, loop: 8000, shape: 2 },
    { at: 6000, loop: 8000, shape: 3 },
    { at: 8000, loop: 8000, shape: 0 },
    { at: 16000 + 2000, loop: 8000, shape: 1 },
    { at: 5000, loop: 10000, shape: 2 },
  ])("at $at ms of a $loop ms loop it is shape $shape", ({ at, loop, shape }) => {
    expect(logoPathAt(at, loop)).toBe(LOGO_SHAPES[shape]);
  });

  it("passes half way between two shapes at the middle of a step, with the same commands", () => {
    const middle = numbers(logoPathAt(1000, 8000));
    const [a, b] = [numbers(LOGO_SHAPES[0]), numbers(LOGO_SHAPES[1])];
    middle.forEach((v, i) => expect(v).toBeCloseTo((a[i]! + b[i]!) / 2, 1));
    expect(logoPathAt(1000, 8000).replace(/-?\d+(?:\.\d+)?/g, "#")).toBe(LOGO_SHAPES[0].replace(/\d+/g, "#"));
  });

  it("eases in and out", () => {
    expect(easeInOut(0)).toBe(0);
    expect(easeInOut(1)).toBe(1);
    expect(easeInOut(0.5)).toBeCloseTo(0.5, 5);
    expect(easeInOut(0.1)).toBeLessThan(0.1);
    expect(easeInOut(0.9)).toBeGreaterThan(0.9);
  });
});

describe("logo ticks", () => {
  afterEach(() => vi.useRealTimers());

  it("serves every listener from one timer and stops it when the last one leaves", () => {
    vi.useFakeTimers();
    const a = vi.fn();
    const b = vi.fn();
    const offA = onLogoTick(a);
    const offB = onLogoTick(b);
    vi.advanceTimersByTime(LOGO_TICK_MS * 3);
    expect(a).toHaveBeenCalledTimes(3);
    expect(b).toHaveBeenCalledTimes(3);
    offA();
    offB();
    expect(vi.getTimerCount()).toBe(0);
  });
});
