import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DevPanel } from "./DevPanel";
import { TraceLog } from "./devTraceLog";
import { RunTraceViewer } from "./RunTraceViewer";
import type { RunTrace } from "./traceFormat";

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
  localStorage.clear();
});
afterEach(() => {
  render(null, root);
  root.remove();
});

const trace: RunTrace = {
  instruction: "Draft the methods",
  status: "complete",
  startedAt: "2026-01-01 10:00:00",
  turns: [
    {
      turn: 1,
      messages: [
        { role: "system", content: "s".repeat(12000) },
        { role: "user", content: "Draft the methods" },
        { role: "tool", content: "ok", tool_call_id: "call_1" },
      ],
      response: {
        content: "Working",
        finishReason: "tool_calls",
        toolCalls: [
          { id: "call_1", function: { name: "chunk_edit", arguments: '{"id":"c3"}' } },
          { id: "call_2", function: { name: "ref_list", arguments: "" } },
          { id: "call_3", function: { name: "chunk_read", arguments: "{broken" } },
        ],
      },
      toolDurations: { call_1: 1200 },
      usage: { promptTokens: 12300, completionTokens: 456, totalTokens: 12756 },
      tools: [{ function: { name: "chunk_edit", parameters: { type: "object" } } }],
    },
    { turn: 2, messages: [], response: {} },
  ],
};

async function open(load: () => Promise<RunTrace>, onClose = vi.fn()) {
  await act(async () => {
    render(<RunTraceViewer paperId="p" runId="run-9" onClose={onClose} load={load} />, root);
  });
  await act(async () => {});
  return onClose;
}

const text = () => root.textContent ?? "";
const button = (label: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === label);

describe("run trace viewer", () => {
  it("shows the summary and every turn unfolded with its header parts", async () => {
    await open(() => Promise.resolve(trace));
    expect(text()).toContain("Debug · LLM trace");
    expect(text()).toContain("run-9");
    expect(text()).toContain("instruction: Draft the methods");
    expect(text()).toContain("turns: 2");
    expect(root.querySelector(".qa-trace-summary > div:last-child")!.textContent).toBe("2026-01-01 10:00:00");
    const heads = [...root.querySelectorAll(".qa-trace-turn-head")].map((h) => h.textContent);
    expect(heads[0]).toContain("Turn 1");
    expect(heads[0]).toContain("3 msgs · 3 tool calls");
    expect(heads[0]).toContain("· tools 1.2s");
    expect(heads[0]).toContain("· 12k↑ 456↓");
    expect(heads[1]).toBe("Turn 20 msgs · 0 tool calls▴");
    expect(text()).toContain("finish_reason: tool_calls");
  });

  it("follows the start time with an arrow and the end time when there is one", async () => {
    await open(() => Promise.resolve({ ...trace, endedAt: "2026-01-01 10:02:00", status: "cancelled" }));
    expect(root.querySelector(".qa-trace-summary > div:last-child")!.textContent).toBe("2026-01-01 10:00:00 → 2026-01-01 10:02:00");
    expect(root.querySelector(".qa-pill-cancelled")!.textContent).toBe("cancelled");
  });

  it("cuts a 12000-character message to 800 and unfolds it", async () => {
    await open(() => Promise.resolve(trace));
    const label = `show all ${(12000).toLocaleString()} chars`;
    const first = root.querySelector(".qa-trace-msg .qa-trace-pre")!;
    expect(first.textContent).toBe("s".repeat(800) + "…");
    act(() => button(label)!.click());
    expect(first.textContent).toHaveLength(12000);
    expect(button("collapse")).toBeDefined();
  });

  it("writes arguments as JSON, raw text or (no arguments)", async () => {
    await open(() => Promise.resolve(trace));
    const args = [...root.querySelectorAll(".qa-trace-call .qa-trace-pre")].map((p) => p.textContent);
    expect(args).toEqual(['{\n  "id": "c3"\n}', "(no arguments)", "{broken"]);
  });

  it.each([
    { name: "the failure's message", error: new Error("API error: 404"), shown: "API error: 404" },
    { name: "a fixed text for a failure without one", error: new Error(""), shown: "Failed to load trace" },
  ])("shows $name on a failed load", async ({ error, shown }) => {
    await open(() => Promise.reject(error));
    expect(root.querySelector(".qa-trace-error")!.textContent).toBe(shown);
  });

  it("closes on Escape and drops an answer that arrives after closing", async () => {
    let resolve!: (t: RunTrace) => void;
    const onClose = await open(() => new Promise((r) => (resolve = r)));
    expect(text()).toContain("Loading trace…");
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(onClose).toHaveBeenCalled();
    act(() => render(null, root));
    await act(async () => resolve(trace));
    expect(root.innerHTML).toBe("");
  });
});

describe("debug panel", () => {
  it("opens from the pill, lists entries and expands one row at a time", () => {
    const log = new TraceLog();
    act(() => render(<DevPanel log={log} />, root));
    const pill = root.querySelector<HTMLButtonElement>(".qa-dev-pill")!;
    expect(pill.textContent).toBe("DEV ▸");
    expect(pill.style.top).toBe("8px");
    act(() => {
      pill.dispatchEvent(new PointerEvent("pointerdown", { clientX: 100, clientY: 100, bubbles: true }));
      pill.dispatchEvent(new PointerEvent("pointerup", { clientX: 101, clientY: 101, bubbles: true }));
    });
    expect(text()).toContain("No events yet. Try the mic.");
    expect(document.body.classList.contains("qa-dev-open")).toBe(true);
    act(() => {
      log.push("api", "POST /ai/agent/stream", { instruction: "x".repeat(300) });
      log.push("info", "plain");
    });
    const rows = [...root.querySelectorAll(".qa-dev-row")];
    expect(rows).toHaveLength(2);
    expect(rows[0].querySelector(".qa-dev-kind")!.textContent).toBe("API  ");
    expect(rows[0].querySelector(".qa-dev-data")!.textContent!.endsWith("…")).toBe(true);
    act(() => (rows[0] as HTMLElement).click());
    expect(root.querySelector(".qa-dev-data")!.textContent).toContain('"instruction"');
    expect(root.querySelector(".qa-dev-data")!.textContent).not.toContain("…");
    act(() => button("clear")!.click());
    expect(text()).toContain("No events yet.");
    act(() => button("▸")!.click());
    expect(root.querySelector(".qa-dev-pill")).not.toBeNull();
    expect(document.body.classList.contains("qa-dev-open")).toBe(false);
  });

  it("a drag moves the pill, stores the position and does not open the panel", () => {
    act(() => render(<DevPanel log={new TraceLog()} />, root));
    const pill = root.querySelector<HTMLButtonElement>(".qa-dev-pill")!;
    act(() => {
      pill.dispatchEvent(new PointerEvent("pointerdown", { clientX: 500, clientY: 100, bubbles: true }));
      pill.dispatchEvent(new PointerEvent("pointermove", { clientX: 480, clientY: 150, bubbles: true }));
      pill.dispatchEvent(new PointerEvent("pointerup", { clientX: 480, clientY: 150, bubbles: true }));
    });
    expect(JSON.parse(localStorage.getItem("devPanelPillPos")!)).toEqual({ top: 58, right: 32 });
    expect(root.querySelector(".qa-dev-panel")).toBeNull();
    expect(root.querySelector<HTMLElement>(".qa-dev-pill")!.style.top).toBe("58px");
  });
});
