import { describe, expect, it } from "vitest";
import { QUOTES, pickQuote } from "./quotes";

describe("pickQuote", () => {
  it("covers every quotation over the random range and stays in bounds at its ends", () => {
    const seen = new Set<string>();
    for (let i = 0; i < QUOTES.length; i++) seen.add(pickQuote((i + 0.5) / QUOTES.length).text);
    expect(seen.size).toBe(8);
    expect(pickQuote(0)).toBe(QUOTES[0]);
    expect(pickQuote(0.9999999)).toBe(QUOTES[7]);
    expect(pickQuote(1)).toBe(QUOTES[7]);
  });
});
