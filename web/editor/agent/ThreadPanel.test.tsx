import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deltaBus, sentenceBus } from "./buses";
import type { ComposerProps } from "./Composer";
import { makeRefFetchEvent } from "./refReading";
import { initialRunState } from "./runState";
import { ThreadPanel, type ThreadPanelProps } from "./ThreadPanel";
import type { AgentRunState, HistoryTurn } from "./types";

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
});

function composer(over: Partial<ComposerProps> = {}): ComposerProps {
  return {
    inputText: "",
    onInputTextChange: vi.fn(),
    onSend: vi.fn(),
    voicePhase: "idle",
    voiceTranscript: "",
    onToggleVoice: vi.fn(),
    disabled: false,
    isRunning: false,
    onUploadFiles: vi.fn(() => Promise.resolve()),
    mentionFiles: [],
    ...over,
  };
}

function props(state: Partial<AgentRunState>, over: Partial<ThreadPanelProps> = {}): ThreadPanelProps {
  return {
    state: { ...initialRunState(), ...state },
    paperId: "p1",
    refFetchEvents: [],
    yoloMode: false,
    width: 380,
    focusHidden: false,
    composer: composer(),
    onCancel: vi.fn(),
    onConfirm: vi.fn(),
    onInspectRun: vi.fn(),
    onResumeRun: vi.fn(),
    onNewSession: vi.fn(),
    onOpenProjectMemory: vi.fn(),
    onToggleYolo: vi.fn(),
    ...over,
  };
}

function show(p: ThreadPanelProps) {
  act(() => render(<ThreadPanel {...p} />, root));
}

const text = () => root.textContent ?? "";
const buttons = (label: string) => [...root.querySelectorAll("button")].filter((b) => b.textContent?.trim() === label);
const turn = (role: HistoryTurn["role"], content: string, runId?: string): HistoryTurn => ({ role, content, at: "2026-01-01T10:00:00Z", ...(runId ? { runId } : {}) });

describe("thread panel", () => {
  it("shows the empty state until a run starts, then the live card instead", () => {
    show(props({}));
    expect(text()).toContain("Describe what you want to write, edit, or check.");
    expect(root.querySelector(".qa-empty svg")!.getAttribute("data-loop-seconds")).toBe("10");
    expect(root.querySelector("[data-testid=agent-status]")!.textContent).toBe("idle");
    show(props({ status: "running", runStartedAt: Date.now() }));
    expect(text()).not.toContain("Describe what you want to write");
    expect(root.querySelector(".qa-live")).not.toBeNull();
    expect(root.querySelector("[data-testid=agent-status]")!.textContent).toBe("thinking…");
    expect(buttons("new")).toHaveLength(0);
  });

  it.each([
    { name: "on the last turn with no run it offers Continue", history: [turn("user", "go"), turn("assistant", "[stopped: reached step limit]", "r1")], status: "idle", action: true },
    { name: "while running it offers nothing", history: [turn("user", "go"), turn("assistant", "[stopped: reached step limit]", "r1")], status: "running", action: false },
    { name: "earlier in the thread it offers nothing", history: [turn("assistant", "[stopped: reached step limit]", "r1"), turn("user", "next")], status: "idle", action: false },
  ] as const)("a step-limit notice $name", ({ history, status, action }) => {
    const p = props({ history: [...history], status });
    show(p);
    expect(text()).toContain("Reached the step limit");
    expect(buttons("Continue")).toHaveLength(action ? 1 : 0);
    if (action) {
      act(() => buttons("Continue")[0].click());
      expect(p.onResumeRun).toHaveBeenCalledWith("turnLimit", "r1");
      expect(text()).toContain("fresh 30-step budget");
    }
  });

  it("renders a bracketed note as Markdown and links inspect to the run", () => {
    const p = props({ history: [turn("assistant", "[note]", "r7")], status: "complete" });
    show(p);
    expect(root.querySelector(".qa-markdown")!.textContent).toContain("[note]");
    expect(root.querySelector(".qa-stop")).toBeNull();
    act(() => buttons("inspect ↗")[0].click());
    expect(p.onInspectRun).toHaveBeenCalledWith("r7");
  });

  it("multiple choice: c then a reads Confirm (2) and sends c,a", () => {
    const p = props({
      status: "running",
      runStartedAt: Date.now(),
      pendingConfirm: {
        confirmId: "q",
        message: "Which?",
        danger: false,
        multiSelect: true,
        options: ["a", "b", "c"].map((id) => ({ id, label: id.toUpperCase() })),
      },
    });
    show(p);
    expect(text()).toContain("Select one or more");
    const boxes = [...root.querySelectorAll<HTMLInputElement>(".qa-confirm input[type=checkbox]")];
    expect(buttons("Confirm")[0].disabled).toBe(true);
    act(() => boxes[2].click());
    act(() => boxes[0].click());
    const confirm = buttons("Confirm (2)")[0];
    expect(confirm.disabled).toBe(false);
    act(() => confirm.click());
    expect(p.onConfirm).toHaveBeenCalledWith("c,a");
  });

  it("single choice: a danger confirmation sends the clicked option", () => {
    const p = props({
      status: "running",
      runStartedAt: Date.now(),
      pendingConfirm: { confirmId: "q", message: "Delete section 3?", danger: true, options: [{ id: "yes", label: "Delete", style: "danger" }, { id: "no", label: "Keep" }] },
    });
    show(p);
    expect(text()).toContain("Confirm destructive op");
    expect(text()).toContain("Or just speak your answer.");
    act(() => buttons("Keep")[0].click());
    expect(p.onConfirm).toHaveBeenCalledWith("no");
  });

  it("names the current tool in the ticker and counts the steps", () => {
    show(
      props({
        status: "running",
        runStartedAt: Date.now(),
        tools: [
          { callId: "1", toolName: "chunk_read_outline", input: {}, status: "success", startedAt: 0, completedAt: 50 },
          { callId: "2", toolName: "chunk_edit", input: { id: "c3", oldText: "x" }, status: "running", startedAt: 0 },
        ],
      }, { labelCtx: { chunksById: new Map([["c3", { num: "3", heading: "Methods" }]]) } }),
    );
    expect(root.querySelector(".qa-ticker-label")!.textContent).toBe("Editing section 3 · Methods");
    expect(root.querySelector(".qa-tools-count")!.textContent).toBe("2 steps");
    act(() => (root.querySelector(".qa-tools-summary") as HTMLButtonElement).click());
    expect(root.querySelectorAll(".qa-tool-row")).toHaveLength(2);
    expect(root.querySelector(".qa-tool-duration")!.textContent).toBe("<0.1s");
  });

  it("the header's yolo toggle and banner switch the flag", () => {
    const p = props({}, { yoloMode: true });
    show(p);
    expect(text()).toContain("YOLO mode — confirmations off");
    const toggle = buttons("yolo")[0];
    expect(toggle.title).toBe("YOLO is ON — clicking disables the safety net OFF (re-enables confirmations)");
    act(() => toggle.click());
    act(() => buttons("disable")[0].click());
    expect(p.onToggleYolo).toHaveBeenNthCalledWith(1, false);
    expect(p.onToggleYolo).toHaveBeenNthCalledWith(2, false);
    act(() => buttons("new")[0].click());
    expect(p.onNewSession).toHaveBeenCalled();
  });

  it("shows the memory strip only with memory, sized in characters", () => {
    show(props({}));
    expect(root.querySelector(".qa-memory")).toBeNull();
    show(props({ projectMemoryLength: 0, sessionMemoryLength: 2560 }));
    const chips = [...root.querySelectorAll<HTMLButtonElement>(".qa-chip")];
    expect(chips.map((c) => c.textContent)).toEqual(["QUORIX.md 0", "Session 2.5KB"]);
    expect(chips[0].disabled).toBe(true);
    expect(chips[0].title).toBe("QUORIX.md is empty");
  });
});

describe("live run card", () => {
  it("shows the streamed reply text of the turn, starts over on a new turn and falls back to the reasoning after the turn ends", () => {
    show(props({ status: "running", runStartedAt: Date.now() - 125_000, thinking: "Plan the intro" }));
    const box = () => root.querySelector(".qa-thinking-text")?.textContent;
    expect(box()).toBe("Plan the intro");
    expect(root.querySelector(".qa-elapsed")!.textContent).toBe("2m 5s");
    act(() => deltaBus.publish({ turnId: "t1", text: "Hello " }));
    act(() => deltaBus.publish({ turnId: "t1", text: "there" }));
    expect(box()).toBe("Hello there");
    act(() => deltaBus.publish({ turnId: "t2", text: "Next" }));
    expect(box()).toBe("Next");
    act(() => sentenceBus.publish({ kind: "turnEnd", runId: "r", end: "complete" }));
    expect(box()).toBe("Plan the intro");
  });

  it.each([
    { name: "a heartbeat with no running tool", over: { heartbeat: { turn: 2, elapsedMs: 4400 } }, line: "Thinking · 4s" },
    { name: "reflection", over: { reflecting: true, heartbeat: { turn: 2, elapsedMs: 4400 } }, line: "Reflecting — checking if task is complete…" },
    { name: "a reason to continue", over: { reflectReason: "2 planned tasks are not done yet" }, line: "Continuing: 2 planned tasks are not done yet" },
  ])("shows $name", ({ over, line }) => {
    show(props({ status: "running", runStartedAt: Date.now(), ...over }));
    expect(text()).toContain(line);
  });
});

describe("reference-reading card", () => {
  it("stays unfolded while fetching, folds when fetching ends and then folds by click", () => {
    const start = makeRefFetchEvent("ref_fetch.start", "r1", { refTitle: "Vent microbes" });
    show(props({}, { refFetchEvents: [start] }));
    const head = () => root.querySelector<HTMLButtonElement>(".qa-refs-head")!;
    expect(head().textContent).toContain("Reading refs");
    expect(head().textContent).toContain("1 fetching · 0 done");
    expect(root.querySelector(".qa-badge")!.textContent).toBe("READING");
    act(() => head().click());
    expect(root.querySelector(".qa-refs-body")).not.toBeNull();
    const done = makeRefFetchEvent("ref_fetch.done", "r1", { source: "openalex", tldrPreview: "Short.", keyClaimCount: 1 });
    const failed = makeRefFetchEvent("ref_fetch.failed", "r2", { error: "not found" });
    show(props({}, { refFetchEvents: [start, done, failed] }));
    expect(head().textContent).toContain("Refs read");
    expect(head().textContent).toContain("1 done · 1 failed");
    expect(root.querySelector(".qa-refs-body")).toBeNull();
    act(() => head().click());
    expect(root.querySelector(".qa-badge")!.textContent).toBe("OPENALEX");
    expect(text()).toContain("1 key claim");
    expect(text()).toContain("1 reference couldn't be read");
  });
});

describe("composer", () => {
  it("sends with two attachments and no text only the bracket line, after both uploads", async () => {
    let finishUpload!: () => void;
    const onUploadFiles = vi.fn(() => new Promise<void>((r) => (finishUpload = r)));
    const c = composer({ onUploadFiles });
    show(props({}, { composer: c }));
    const input = root.querySelector<HTMLInputElement>("input[type=file]")!;
    const files = [new File(["x"], "a.pdf"), new File(["y"], "b.csv")];
    Object.defineProperty(input, "files", { value: files, configurable: true });
    act(() => void input.dispatchEvent(new Event("change", { bubbles: true })));
    expect([...root.querySelectorAll(".qa-attachment")].map((a) => a.firstChild?.textContent)).toEqual(["a.pdf", "b.csv"]);
    const send = root.querySelector<HTMLButtonElement>(".qa-send")!;
    expect(send.disabled).toBe(false);
    act(() => send.click());
    expect(onUploadFiles).toHaveBeenCalledWith(files);
    expect(c.onSend).not.toHaveBeenCalled();
    await act(async () => finishUpload());
    expect(c.onSend).toHaveBeenCalledWith("[Uploaded files: a.pdf, b.csv]");
  });

  it.each([
    { key: "Enter", shift: false, ctrl: false, sends: true },
    { key: "Enter", shift: true, ctrl: false, sends: false },
    { key: "Enter", shift: false, ctrl: true, sends: true },
  ])("$key shift=$shift ctrl=$ctrl sends: $sends", ({ key, shift, ctrl, sends }) => {
    const c = composer({ inputText: "  Draft the intro " });
    show(props({}, { composer: c }));
    const area = root.querySelector("textarea")!;
    act(() => void area.dispatchEvent(new KeyboardEvent("keydown", { key, shiftKey: shift, ctrlKey: ctrl, bubbles: true, cancelable: true })));
    if (sends) expect(c.onSend).toHaveBeenCalledWith("Draft the intro");
    else expect(c.onSend).not.toHaveBeenCalled();
  });

  it("no key sends while listening, and the transcript shows instead of the text", () => {
    const c = composer({ inputText: "typed", voicePhase: "listening", voiceTranscript: "spoken words" });
    show(props({}, { composer: c }));
    const area = root.querySelector("textarea")!;
    expect(area.value).toBe("spoken words");
    expect(area.placeholder).toBe("Listening…");
    act(() => void area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    expect(c.onSend).not.toHaveBeenCalled();
    expect(root.querySelector<HTMLButtonElement>(".qa-mic")!.title).toBe("Stop recording");
  });

  it("highlights with the arrows and picks with Enter, putting the caret after the name", async () => {
    let value = "";
    const c = composer({ mentionFiles: [{ name: "data.csv" }, { name: "Data2.xlsx" }] });
    // The editor holds the text; here a small holder plays that part.
    function Holder() {
      const [text, setText] = useState("");
      return <ThreadPanel {...props({}, { composer: { ...c, inputText: text, onInputTextChange: (v) => { value = v; setText(v); } } })} />;
    }
    act(() => render(<Holder />, root));
    const area = root.querySelector("textarea")!;
    area.value = "plot @dat";
    area.setSelectionRange(9, 9);
    act(() => void area.dispatchEvent(new Event("input", { bubbles: true })));
    const key = (k: string) => act(() => void area.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true })));
    key("ArrowDown");
    expect(root.querySelector(".qa-mention-active")!.textContent).toBe("Data2.xlsx");
    key("ArrowDown");
    expect(root.querySelector(".qa-mention-active")!.textContent).toBe("Data2.xlsx");
    key("Enter");
    expect(value).toBe("plot @Data2.xlsx ");
    expect(c.onSend).not.toHaveBeenCalled();
    expect(root.querySelector(".qa-mentions")).toBeNull();
  });

  it.each([
    { typed: "@dat", listed: ["data.csv", "Data2.xlsx"] },
    { typed: "see @", listed: ["data.csv", "Data2.xlsx", "notes.md"] },
    { typed: "word@dat", listed: null },
  ])("typing $typed lists $listed", ({ typed, listed }) => {
    let value = "";
    const c = composer({ mentionFiles: [{ name: "data.csv" }, { name: "Data2.xlsx" }, { name: "notes.md" }] });
    c.onInputTextChange = (v) => (value = v);
    show(props({}, { composer: c }));
    const area = root.querySelector("textarea")!;
    area.value = typed;
    area.setSelectionRange(typed.length, typed.length);
    act(() => void area.dispatchEvent(new Event("input", { bubbles: true })));
    expect(value).toBe(typed);
    const rows = [...root.querySelectorAll(".qa-mention")].map((r) => r.textContent);
    if (listed === null) expect(root.querySelector(".qa-mentions")).toBeNull();
    else expect(rows).toEqual(listed);
  });
});
