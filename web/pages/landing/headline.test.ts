import { describe, expect, it } from "vitest";
import { headlineAt, headlineMoments, sayText } from "./headline";

describe("headlineAt", () => {
  it.each([
    { t: 0, think: false, typed: 0, typing: false, written: false },
    { t: 399, think: false, typed: 0, typing: false, written: false },
    { t: 400, think: true, typed: 0, typing: false, written: false },
    { t: 1599, think: true, typed: 0, typing: false, written: false },
    { t: 1600, think: true, typed: 1, typing: true, written: false },
    { t: 1679, think: true, typed: 1, typing: true, written: false },
    { t: 1680, think: true, typed: 2, typing: true, written: false },
    { t: 2079, think: true, typed: 6, typing: true, written: false },
    { t: 2080, think: true, typed: 7, typing: false, written: false },
    { t: 3199, think: true, typed: 7, typing: false, written: false },
    { t: 3200, think: true, typed: 7, typing: false, written: true },
    { t: 60000, think: true, typed: 7, typing: false, written: true },
  ])("at $t ms", ({ t, think, typed, typing, written }) => {
    expect(headlineAt(t)).toEqual({ thinkShown: think, sayTyped: typed, typing, writtenShown: written });
  });

  it("changes only at its moments", () => {
    const moments = headlineMoments();
    expect(moments).toEqual([400, 1600, 1680, 1760, 1840, 1920, 2000, 2080, 3200]);
    for (const m of moments) expect(headlineAt(m)).not.toEqual(headlineAt(m - 1));
  });

  it.each([
    { typed: 0, shown: "\u00a0".repeat(7) },
    { typed: 3, shown: "Say\u00a0\u00a0\u00a0\u00a0" },
    { typed: 7, shown: "Say it." },
  ])("holds the room of Say it. with $typed typed", ({ typed, shown }) => {
    const parts = sayText(typed);
    expect(parts.typed + parts.rest).toBe(shown);
    expect((parts.typed + parts.rest).length).toBe(7);
  });
});
