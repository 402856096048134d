import { afterEach, describe, expect, it, vi } from "vitest";
import { nextTask } from "../../lib/nextTask";
import { DocumentStore } from "../documentstore";
import type { EditorBridge } from "../editorbridge";
import { AgentSession } from "./agentSession";
import { AgentRuntime } from "./agentRuntime";
import { AgentRunController } from "./controller";
import { scriptedFetch } from "./testStreams";

function setup() {
  const service = scriptedFetch();
  const controller = new AgentRunController({
    fetch: service.fetch,
    apiBase: "http://127.0.0.1:1/api",
    headers: () => ({}),
    popLastConversationStub: () => Promise.resolve(),
  });
  const getConversation = vi.fn((_paperId: string) => Promise.resolve({ turns: [] }));
  const session = new AgentSession(controller, { readToken: () => null, getConversation, clearConversation: () => Promise.resolve() });
  const runtime = new AgentRuntime(session);
  const store = new DocumentStore();
  const onSectionAdd = vi.fn();
  const bridge = {
    services: { store },
    handlers: { onSectionAdd },
    setRun: vi.fn(),
    setWorkingChunks: vi.fn(),
    setThreadWidth: vi.fn(),
  } as unknown as EditorBridge;
  return { runtime, controller, store, bridge, getConversation, onSectionAdd };
}

let cleanup: (() => void)[] = [];
afterEach(() => {
  cleanup.forEach((c) => c());
  cleanup = [];
});

describe("agent runtime and the editor", () => {
  it("opens the paper the editor shows, and again when it changes", () => {
    const { runtime, store, bridge, getConversation } = setup();
    cleanup.push(() => runtime.dispose());
    runtime.attach(bridge);
    expect(runtime.openPaperId).toBeNull();
    store.update({ paperId: "p1" });
    store.update({ title: "same paper" });
    store.update({ paperId: "p2" });
    expect(getConversation.mock.calls.map((c) => c[0])).toEqual(["p1", "p2"]);
    expect(runtime.openPaperId).toBe("p2");
  });

  it("hands events to the editor's handlers and tells it the run and the chunks under work, once per change", () => {
    const { runtime, controller, bridge, onSectionAdd } = setup();
    cleanup.push(() => runtime.dispose());
    runtime.attach(bridge);
    const setRun = vi.mocked(bridge.setRun);
    const setWorking = vi.mocked(bridge.setWorkingChunks);
    setRun.mockClear();
    setWorking.mockClear();
    controller.applyEvent({ type: "run.start", runId: "r", instruction: "i", source: "cli" });
    controller.applyEvent({ type: "thinking", text: "t" });
    controller.applyEvent({ type: "tool.call", callId: "1", toolName: "chunk_edit", input: { id: "b" } });
    controller.applyEvent({ type: "tool.call", callId: "2", toolName: "chunk_read", input: { id: "a" } });
    controller.applyEvent({ type: "section.add", section: { id: "n", num: "3", title: "T" } });
    controller.applyEvent({ type: "tool.result", callId: "1", success: true });
    controller.applyEvent({ type: "tool.result", callId: "2", success: true });
    controller.applyEvent({ type: "run.complete", runId: "r", summary: "s" });
    expect(onSectionAdd).toHaveBeenCalledWith({ id: "n", num: "3", title: "T" });
    expect(setRun.mock.calls.map((c) => c[0])).toEqual([
      { status: "running", observing: false, source: "cli" },
      { status: "complete", observing: false, source: null },
    ]);
    expect(setWorking.mock.calls.map((c) => [...c[0]])).toEqual([["b"], ["a", "b"], ["a"], []]);
  });

  it("keeps the thread width and passes it to the editor", () => {
    const { runtime, bridge } = setup();
    cleanup.push(() => runtime.dispose());
    runtime.attach(bridge);
    runtime.setThreadWidth(444);
    expect(runtime.threadWidth).toBe(444);
    expect(bridge.setThreadWidth).toHaveBeenCalledWith(444);
  });

  it("draws a burst of run events once, in a later task, and the user's own changes at once", async () => {
    const { runtime, controller, bridge } = setup();
    cleanup.push(() => runtime.dispose());
    runtime.attach(bridge);
    await nextTask();
    let draws = 0;
    runtime.subscribe(() => draws++);
    controller.applyEvent({ type: "run.start", runId: "r", instruction: "i", source: "web" });
    for (let i = 0; i < 50; i++) controller.applyEvent({ type: "thinking", text: `t${i}` });
    expect(draws).toBe(0);
    // Later tasks run in the order they were asked for: this one after the runtime's.
    await nextTask();
    expect(draws).toBe(1);
    expect(runtime.state.thinking).toBe("t49");
    runtime.setComposerText("Draft the abstract");
    runtime.inspect("r");
    expect(draws).toBe(3);
  });
});
