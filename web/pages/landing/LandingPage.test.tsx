import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { LandingPage } from "./LandingPage";
import { Headline } from "./Headline";
import { TerminalReplay } from "./TerminalReplay";
import { InstallBox, INSTALL_COMMAND } from "./InstallBox";
import type { TerminalLine } from "./terminal";

/** An IntersectionObserver stand-in whose entries the test announces by hand. */
class FakeObserver {
  static all: FakeObserver[] = [];
  targets: Element[] = [];
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeObserver.all.push(this);
  }
  observe(el: Element) {
    this.targets.push(el);
  }
  unobserve(el: Element) {
    this.targets = this.targets.filter((t) => t !== el);
  }
  disconnect() {
    this.targets = [];
  }
  show(ratio: number) {
    const entries = this.targets.map((target) => ({ target, isIntersecting: ratio > 0, intersectionRatio: ratio }));
    this.callback(entries as unknown as IntersectionObserverEntry[], this as unknown as IntersectionObserver);
  }
}

let scratch: HTMLElement;
beforeEach(() => {
  localStorage.clear();
  FakeObserver.all = [];
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  scratch = document.createElement("div");
  document.body.appendChild(scratch);
});
afterEach(() => {
  render(null, scratch);
  scratch.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const texts = (selector: string) => [...scratch.querySelectorAll(selector)].map((e) => e.textContent?.trim());

describe("LandingPage", () => {
  it.each([
    { token: null, actions: ["Get Started"], hrefs: ["/auth"] },
    { token: "t", actions: ["Dashboard", "New Paper"], hrefs: ["/dashboard", "/editor"] },
  ])("offers $actions with token $token", ({ token, actions, hrefs }) => {
    if (token) localStorage.setItem("token", token);
    act(() => render(<LandingPage />, scratch));
    expect(texts(".landing-actions a")).toEqual(actions);
    expect([...scratch.querySelectorAll(".landing-actions a")].map((a) => a.getAttribute("href"))).toEqual(hrefs);
  });

  it("has every section anchor and the navigation links", () => {
    act(() => render(<LandingPage />, scratch));
    expect([...scratch.querySelectorAll("section")].map((s) => s.id)).toEqual(["belief", "features", "how-it-works", "cli", "demo", "faq"]);
    expect([...scratch.querySelectorAll(".landing-links a")].map((a) => [a.textContent, a.getAttribute("href")])).toEqual([
      ["Belief", "#belief"], ["Features", "#features"], ["Download", "/download"], ["How it works", "#how-it-works"], ["FAQ", "#faq"],
    ]);
    expect(texts(".belief-card h3")).toEqual(["Human in the steer", "Keep the thought flowing", "Verifiable by default", "Collaboration, not delegation"]);
    expect(texts(".step h3")).toEqual(["Hand it your materials", "Talk it through", "Review & ship"]);
    expect(texts(".cli-facts dt")).toEqual(["Papers", "Formats", "Auth"]);
  });

  it("reveals an element once 15 % of it is in view, and only once", () => {
    act(() => render(<LandingPage />, scratch));
    const revealObserver = FakeObserver.all.find((o) => o.targets.some((t) => t.classList.contains("reveal")))!;
    const count = revealObserver.targets.length;
    expect(count).toBe(scratch.querySelectorAll(".reveal").length);
    revealObserver.show(0.1);
    expect(scratch.querySelectorAll(".revealed")).toHaveLength(0);
    revealObserver.show(0.15);
    expect(scratch.querySelectorAll(".revealed")).toHaveLength(count);
    expect(revealObserver.targets).toHaveLength(0);
  });

  it("opens and closes an FAQ answer on a click of its question", () => {
    act(() => render(<LandingPage />, scratch));
    const questions = scratch.querySelectorAll<HTMLButtonElement>(".faq-question");
    expect(questions).toHaveLength(5);
    act(() => questions[2].click());
    expect(scratch.querySelectorAll(".faq-answer")).toHaveLength(1);
    expect(questions[2].getAttribute("aria-expanded")).toBe("true");
    act(() => questions[0].click());
    act(() => questions[2].click());
    expect(scratch.querySelectorAll(".faq-open")).toHaveLength(1);
    expect(questions[0].getAttribute("aria-expanded")).toBe("true");
  });
});

describe("Headline", () => {
  it("plays its three beats on time", () => {
    vi.useFakeTimers();
    act(() => render(<Headline />, scratch));
    const say = () => scratch.querySelector(".hl-say")!.textContent;
    const state = () => ({
      think: scratch.querySelector(".hl-think")!.classList.contains("hl-in"),
      say: say(),
      caret: scratch.querySelector(".hl-caret") !== null,
      written: scratch.querySelector(".hl-written")!.classList.contains("hl-pop"),
    });
    const nbsp = "\u00a0";
    const steps: [number, ReturnType<typeof state>][] = [
      [399, { think: false, say: nbsp.repeat(7), caret: false, written: false }],
      [1, { think: true, say: nbsp.repeat(7), caret: false, written: false }],
      [1200, { think: true, say: "S" + nbsp.repeat(6), caret: true, written: false }],
      [160, { think: true, say: "Say" + nbsp.repeat(4), caret: true, written: false }],
      [320, { think: true, say: "Say it.", caret: false, written: false }],
      [1119, { think: true, say: "Say it.", caret: false, written: false }],
      [1, { think: true, say: "Say it.", caret: false, written: true }],
    ];
    for (const [advance, expected] of steps) {
      act(() => void vi.advanceTimersByTime(advance));
      expect(state()).toEqual(expected);
    }
  });
});

describe("TerminalReplay", () => {
  const script: TerminalLine[] = [
    { kind: "cmd", text: "$ one" },
    { kind: "out", text: "two" },
    { kind: "blank", text: "" },
    { kind: "cmd", text: "$ three" },
  ];

  it("waits until it is in view, then shows lines on their delays with the cursor on the last one until the end", () => {
    vi.useFakeTimers();
    act(() => render(<TerminalReplay script={script} />, scratch));
    const lines = () => scratch.querySelectorAll(".terminal-line").length;
    const cursorOn = () => [...scratch.querySelectorAll(".terminal-line")].findIndex((l) => l.querySelector(".terminal-cursor"));
    act(() => void vi.advanceTimersByTime(5000));
    expect(lines()).toBe(0);
    act(() => FakeObserver.all[0].show(0.5));
    act(() => void vi.advanceTimersByTime(0));
    expect([lines(), cursorOn()]).toEqual([1, 0]);
    act(() => void vi.advanceTimersByTime(399));
    expect(lines()).toBe(1);
    act(() => void vi.advanceTimersByTime(1));
    expect([lines(), cursorOn()]).toEqual([2, 1]);
    act(() => void vi.advanceTimersByTime(200));
    expect(lines()).toBe(3);
    act(() => void vi.advanceTimersByTime(799));
    expect(lines()).toBe(3);
    act(() => void vi.advanceTimersByTime(1));
    expect(lines()).toBe(4);
    expect(scratch.querySelector(".terminal-cursor")).toBeNull();
    expect(FakeObserver.all[0].targets).toHaveLength(0);
  });
});

describe("InstallBox", () => {
  it("copies the command and reads Copied! for 2 s", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    act(() => render(<InstallBox />, scratch));
    const label = () => scratch.querySelector(".install-label")!.textContent;
    expect(label()).toBe("Click to copy");
    await act(async () => (scratch.querySelector(".install-box") as HTMLButtonElement).click());
    for (let i = 0; i < 3; i++) await act(async () => void (await Promise.resolve()));
    expect(writeText).toHaveBeenCalledWith(INSTALL_COMMAND);
    expect(label()).toBe("Copied!");
    act(() => void vi.advanceTimersByTime(1999));
    expect(label()).toBe("Copied!");
    act(() => void vi.advanceTimersByTime(1));
    expect(label()).toBe("Click to copy");
  });
});
