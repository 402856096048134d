import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { KnowMeIndex } from "./KnowMeIndex";
import { KnowMeMinimal, LOOKUP_LINE_MS } from "./KnowMeMinimal";
import { KnowMeConversation } from "./KnowMeConversation";
import { KnowMePreview } from "./KnowMePreview";
import { AgentMemoryMock } from "./AgentMemoryMock";
import { LOOKUP_STEPS } from "./mockData";

let scratch: HTMLElement;
const fetchSpy = vi.fn();
beforeEach(() => {
  fetchSpy.mockReset();
  vi.stubGlobal("fetch", fetchSpy);
  scratch = document.createElement("div");
  document.body.appendChild(scratch);
});
afterEach(() => {
  render(null, scratch);
  scratch.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  expect(fetchSpy).not.toHaveBeenCalled();
});

const button = (label: string) =>
  [...scratch.querySelectorAll("button")].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;
const click = (label: string) => act(() => button(label).click());

describe("design previews", () => {
  it("index links the three approaches with their badges", () => {
    act(() => render(<KnowMeIndex />, scratch));
    expect(scratch.querySelector(".mk-badge")?.textContent).toBe("Mock · not wired");
    expect(scratch.querySelector("h1")?.textContent).toBe("“Know Me” — 3 approaches");
    expect([...scratch.querySelectorAll("a.mk-card")].map((a) => [a.getAttribute("href"), a.querySelector(".mk-pill")?.textContent])).toEqual([
      ["/onboarding/know-me-mocks/minimal", "Recommended"],
      ["/onboarding/know-me-mocks/conversation", "Most natural"],
      ["/onboarding/know-me-mocks/preview", "Most visual"],
    ]);
  });

  it("minimal flow: lookup log, confirmation, topic pruning and restore", () => {
    vi.useFakeTimers();
    act(() => render(<KnowMeMinimal />, scratch));
    expect(scratch.querySelector("h1")?.textContent).toBe("Know Me");
    expect(scratch.textContent).toContain("Drop your papers or data files here");
    click("Find me →");
    act(() => void vi.advanceTimersByTime(LOOKUP_LINE_MS * 2));
    expect(scratch.querySelectorAll(".mk-log > div")).toHaveLength(2);
    act(() => void vi.advanceTimersByTime(LOOKUP_LINE_MS * LOOKUP_STEPS.length));
    expect(scratch.querySelector("h1")?.textContent).toBe("Is this you?");
    click("← Not me, try again");
    expect(scratch.querySelector("h1")?.textContent).toBe("Know Me");
    click("Find me →");
    act(() => void vi.advanceTimersByTime(LOOKUP_LINE_MS * (LOOKUP_STEPS.length + 1)));
    click("Yes, this is me →");
    const topics = () => [...scratch.querySelectorAll(".mk-topic")];
    act(() => (topics()[0] as HTMLElement).click());
    act(() => (topics()[2] as HTMLElement).click());
    expect(scratch.querySelectorAll(".mk-topic-off")).toHaveLength(2);
    expect(scratch.textContent).toContain("Click topics to remove · confirm when ready");
    click("restore all");
    expect(scratch.querySelectorAll(".mk-topic-off")).toHaveLength(0);
    expect(button("restore all")).toBeUndefined();
    expect(scratch.querySelector("a.mk-back")?.getAttribute("href")).toBe("/onboarding/know-me-mocks");
  });

  it("conversation fills the profile as questions are answered", () => {
    act(() => render(<KnowMeConversation />, scratch));
    expect(scratch.querySelectorAll(".mk-pending")).toHaveLength(5);
    click("乔琳");
    click("其他机构");
    expect(scratch.querySelectorAll(".mk-pending")).toHaveLength(3);
    expect(scratch.querySelectorAll(".mk-user")).toHaveLength(2);
  });

  it("preview shows the card only after the input is submitted", () => {
    act(() => render(<KnowMePreview />, scratch));
    expect(scratch.querySelector(".mk-panel")).toBeNull();
    act(() => void scratch.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true })));
    expect(scratch.querySelector(".mk-panel")).not.toBeNull();
    expect(scratch.querySelectorAll(".mk-defaults > div")).toHaveLength(3);
  });

  it("agent memory shows plan snapshots inline and steps through the thread", () => {
    act(() => render(<AgentMemoryMock />, scratch));
    expect(scratch.querySelector("h1")?.textContent).toBe("对话流任务卡片");
    expect(scratch.querySelectorAll(".mk-plan")).toHaveLength(1);
    expect(scratch.querySelector(".mk-plan-head")?.textContent).toContain("任务计划");
    expect(scratch.querySelector(".mk-plan-tool")?.textContent).toBe("todo_write");
    for (let i = 0; i < 5; i++) click("下一步 →");
    expect(scratch.querySelectorAll(".mk-plan")).toHaveLength(3);
    const plans = scratch.querySelectorAll(".mk-plan");
    expect(plans[2].querySelectorAll(".mk-todo-done")).toHaveLength(3);
    expect(plans[0].querySelectorAll(".mk-todo-active")).toHaveLength(1);
    expect(button("重新播放")).toBeDefined();
  });
});
