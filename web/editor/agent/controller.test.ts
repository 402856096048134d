import { afterEach, describe, expect, it, vi } from "vitest";
import { AgentRunController } from "./controller";
import { OpenStream, scriptedFetch, settle } from "./testStreams";
import type { AgentContext } from "./types";

const ctx: AgentContext = { paperId: "p1", paperTitle: "T", activeChunkId: "c1", selectedChunkId: "c2", selectedText: "sel" };

function setup() {
  const service = scriptedFetch();
  const popStub = vi.fn(() => Promise.resolve());
  const controller = new AgentRunController({
    fetch: service.fetch,
    apiBase: "http://127.0.0.1:1/api",
    headers: (json) => ({ ...(json ? { "Content-Type": "application/json" } : {}), Authorization: "Bearer tok" }),
    popLastConversationStub: popStub,
  });
  return { service, controller, popStub };
}

afterEach(() => vi.restoreAllMocks());

describe("run", () => {
  it("posts the instruction and applies a whole run", async () => {
    const { service, controller } = setup();
    const stream = new OpenStream();
    service.answer("/ai/agent/stream", stream);
    const done = controller.run("Write intro", ctx, { yolo: true, source: "voice" });
    await settle();
    expect(service.requests[0]).toMatchObject({
      url: "/ai/agent/stream",
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: "Bearer tok" },
      body: { text: "Write intro", context: ctx, force: false, silent: false, source: "voice", yolo: true },
    });
    expect(service.requests[0].body).not.toHaveProperty("resumeFromRunId");
    stream.send({ type: "run.start", id: "1", runId: "r1", instruction: "Write intro" });
    await settle();
    expect(controller.state.status).toBe("running");
    stream.send({ type: "run.complete", id: "2", runId: "r1", summary: "Done." });
    stream.close();
    await done;
    expect(controller.state.status).toBe("complete");
    expect(controller.state.history.map((t) => [t.role, t.content, t.runId])).toEqual([
      ["user", "Write intro", "r1"],
      ["assistant", "Done.", "r1"],
    ]);
    expect(controller.hasHandle).toBe(false);
  });

  it.each([
    { name: "a refused start", answer: new Response("no", { status: 500 }), error: "Agent request failed" },
    { name: "a success without a body", answer: new Response(null, { status: 200 }), error: "Agent request failed" },
    { name: "a network failure", answer: new TypeError("Failed to fetch"), error: "Failed to fetch" },
  ])("$name fails the run with '$error' and adds no turn", async ({ answer, error }) => {
    const { service, controller } = setup();
    service.answer("/ai/agent/stream", answer);
    await controller.run("x", ctx);
    expect(controller.state).toMatchObject({ status: "error", error });
    expect(controller.state.history).toEqual([]);
  });

  it("a stream that ends without a terminal event while running is an error", async () => {
    const { service, controller } = setup();
    const stream = new OpenStream();
    service.answer("/ai/agent/stream", stream);
    const done = controller.run("x", ctx);
    await settle();
    stream.send({ type: "run.start", runId: "r1", instruction: "x" }, { type: "step.start", stepId: "s", name: "n" });
    stream.close();
    await done;
    expect(controller.state).toMatchObject({ status: "error", error: "Agent stream ended unexpectedly", currentStep: null });
  });

  it("a 409 turns into observing under the same handle, and cancel aborts that observation", async () => {
    const { service, controller } = setup();
    service.answer("/ai/agent/stream", new Response("busy", { status: 409 }));
    const observed = new OpenStream();
    service.answer("/ai/agent/observe/p1", observed);
    await controller.run("dropped", ctx);
    await settle();
    expect(controller.state).toMatchObject({ status: "running", observing: true });
    expect(service.requests.map((r) => r.url)).toEqual(["/ai/agent/stream", "/ai/agent/observe/p1"]);
    expect(service.requests[1].signal).toBe(service.requests[0].signal);
    observed.send({ type: "run.start", runId: "cli1", instruction: "from cli", source: "cli" });
    await settle();
    expect(controller.state.source).toBe("cli");
    await controller.cancel("p1");
    await settle();
    expect(service.requests[0].signal!.aborted).toBe(true);
    expect(controller.state.status).toBe("cancelled");
    expect(service.requests.at(-1)).toMatchObject({ url: "/ai/agent/cancel", body: { paperId: "p1" } });
    expect(controller.state.history.at(-1)).toMatchObject({ content: "[cancelled by user before completing]", runId: "cli1" });
  });

  it("a superseded run's late cancel leaves the new run running", async () => {
    const { service, controller } = setup();
    const first = new OpenStream();
    const second = new OpenStream();
    service.answer("/ai/agent/stream", first);
    service.answer("/ai/agent/stream", second);
    const a = controller.run("one", ctx);
    await settle();
    first.send({ type: "run.start", id: "a1", runId: "rA", instruction: "one" });
    await settle();
    controller.markSuperseded(controller.state.runId);
    const b = controller.run("two", ctx, { force: true });
    await settle();
    expect(service.requests[1].body).toMatchObject({ force: true });
    expect(service.requests[0].signal!.aborted).toBe(false);
    second.send({ type: "run.start", id: "b1", runId: "rB", instruction: "two" });
    await settle();
    first.send({ type: "run.cancel", id: "a2", runId: "rA" });
    first.close();
    await a;
    expect(controller.state).toMatchObject({ status: "running", runId: "rB" });
    second.send({ type: "run.complete", id: "b2", runId: "rB", summary: "ok" });
    second.close();
    await b;
    expect(controller.state.status).toBe("complete");
    expect(controller.state.history.map((t) => t.content)).toEqual(["one", "two", "ok"]);
  });

  it("an event delivered on a run stream and an observer stream is applied once", async () => {
    const { service, controller } = setup();
    const run = new OpenStream();
    const obs = new OpenStream();
    service.answer("/ai/agent/stream", run);
    service.answer("/ai/agent/observe/p1", obs);
    const r = controller.run("x", ctx);
    await settle();
    const o = controller.observe("p1");
    await settle();
    const events = [
      { type: "run.start", id: "e1", runId: "r1", instruction: "x" },
      { type: "tool.call", id: "e2", runId: "r1", callId: "c", toolName: "chunk_read" },
      { type: "run.error", id: "e3", runId: "r1", error: "boom" },
    ];
    run.send(...events);
    run.close();
    await r;
    obs.send(...events);
    obs.close();
    await o;
    expect(controller.state.tools).toHaveLength(1);
    expect(controller.state.history.map((t) => t.content)).toEqual(["x", "[error: boom]"]);
    // The observer's terminal event was a duplicate: its stream is unterminated, but the status already left running.
    expect(controller.state.status).toBe("error");
  });
});

describe("observe, stopObserving, cancel, confirm", () => {
  it.each([
    { name: "a refused observation", answer: () => new Response("", { status: 404 }) },
    { name: "a network failure", answer: () => new TypeError("offline") },
    {
      name: "a stream that ends without a terminal event",
      answer: () => {
        const s = new OpenStream();
        s.send({ type: "run.start", runId: "r", instruction: "i" });
        s.close();
        return s;
      },
    },
  ])("$name returns to idle", async ({ answer }) => {
    const { service, controller } = setup();
    service.answer("/ai/agent/observe/p1", answer());
    const o = controller.observe("p1");
    expect(controller.state).toMatchObject({ status: "running", observing: true });
    await o;
    expect(controller.state).toMatchObject({ status: "idle", observing: false });
  });

  it("stopObserving aborts the stream, and the abort changes nothing afterwards", async () => {
    const { service, controller } = setup();
    const s = new OpenStream();
    service.answer("/ai/agent/observe/p1", s);
    const o = controller.observe("p1");
    await settle();
    s.send({ type: "run.start", runId: "r", instruction: "i", source: "cli" }, { type: "heartbeat", turn: 1, elapsedMs: 10 });
    await settle();
    controller.stopObserving();
    await o;
    expect(service.requests[0].signal!.aborted).toBe(true);
    expect(controller.state).toMatchObject({ status: "idle", observing: false, source: null, heartbeat: null });
    expect(controller.hasHandle).toBe(false);
  });

  it.each([
    { name: "after a normal reply adds the stub", last: { role: "assistant" as const, content: "Done", at: "t" }, added: 1 },
    { name: "after an error stub adds nothing", last: { role: "assistant" as const, content: "[error: x]", at: "t" }, added: 0 },
    { name: "after a step-limit stub adds nothing", last: { role: "assistant" as const, content: "[stopped: reached step limit]", at: "t" }, added: 0 },
  ])("cancel $name", async ({ last, added }) => {
    const { service, controller } = setup();
    service.answer("/ai/agent/cancel", new TypeError("offline"));
    controller.setHistory([last]);
    await controller.cancel("p1");
    expect(controller.state.status).toBe("cancelled");
    expect(controller.state.history).toHaveLength(1 + added);
    if (added) expect(controller.state.history[1].content).toBe("[cancelled by user before completing]");
  });

  it("an aborted run request becomes cancelled", async () => {
    const { service, controller } = setup();
    const s = new OpenStream();
    service.answer("/ai/agent/stream", s);
    const r = controller.run("x", ctx);
    await settle();
    s.send({ type: "run.start", runId: "r1", instruction: "x" });
    await settle();
    const c = controller.cancel("p1");
    await r;
    await c;
    expect(controller.state.status).toBe("cancelled");
    expect(controller.state.history.map((t) => t.content)).toEqual(["x", "[cancelled by user before completing]"]);
  });

  it("confirm sends the pending id once and nothing without a pending confirmation", async () => {
    const { service, controller } = setup();
    await controller.confirm("yes");
    expect(service.requests).toHaveLength(0);
    controller.applyEvent({ type: "confirm.request", confirmId: "c9", message: "Delete?", options: [] });
    await controller.confirm("c,a");
    expect(controller.state.pendingConfirm).toBeNull();
    expect(service.requests).toEqual([expect.objectContaining({ url: "/ai/agent/confirm", body: { confirmId: "c9", optionId: "c,a" } })]);
  });

  it("a failed confirm is written to the console", async () => {
    const { service, controller } = setup();
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    service.answer("/ai/agent/confirm", new Response("", { status: 500 }));
    controller.applyEvent({ type: "confirm.request", confirmId: "c9", message: "m", options: [] });
    await controller.confirm("y");
    expect(err).toHaveBeenCalledWith("Confirm failed:", expect.any(Error));
  });
});

describe("history operations and resume", () => {
  it.each([
    { name: "pops a trailing stub", history: ["Q", "[error: x]"], left: ["Q"] },
    { name: "keeps a trailing reply", history: ["Q", "fine"], left: ["Q", "fine"] },
    { name: "keeps a half-bracketed reply", history: ["Q", "[fine"], left: ["Q", "[fine"] },
  ])("popLastAssistantStub $name", ({ history, left }) => {
    const { controller } = setup();
    controller.setHistory(history.map((content, i) => ({ role: i === 0 ? "user" : "assistant", content, at: "t" })));
    controller.popLastAssistantStub();
    expect(controller.state.history.map((t) => t.content)).toEqual(left);
  });

  it("clearHistory empties history, plan and tools; seeds set plan and memory", () => {
    const { controller } = setup();
    controller.seedTodos([]);
    expect(controller.state.todoSnapshots).toEqual([]);
    controller.seedTodos([{ id: "1", content: "a", status: "done" }]);
    controller.seedMemory(10, 20);
    controller.applyEvent({ type: "tool.call", callId: "c", toolName: "x" });
    controller.applyEvent({ type: "thinking", text: "t" });
    controller.setHistory([{ role: "user", content: "q", at: "t" }]);
    expect(controller.state.todoSnapshots[0].todos).toHaveLength(1);
    expect(controller.state.todoSnapshots[0]).not.toHaveProperty("runId");
    controller.clearHistory();
    expect(controller.state).toMatchObject({ history: [], todoSnapshots: [], tools: [], thinking: null, projectMemoryLength: 10, sessionMemoryLength: 20 });
  });

  it("resume drops the stub here and on the service and runs silently without selection", async () => {
    const { service, controller, popStub } = setup();
    controller.setHistory([
      { role: "user", content: "do it", at: "t", runId: "r0" },
      { role: "assistant", content: "[stopped: reached step limit]", at: "t", runId: "r0" },
    ]);
    const s = new OpenStream();
    service.answer("/ai/agent/stream", s);
    const r = controller.resume("Continue please", "r0", ctx, false);
    await settle();
    expect(popStub).toHaveBeenCalledWith("p1");
    expect(service.requests[0].body).toMatchObject({ text: "Continue please", silent: true, force: false, resumeFromRunId: "r0", source: "keyboard" });
    expect((service.requests[0].body as { context: object }).context).toEqual({ paperId: "p1", paperTitle: "T", activeChunkId: "c1" });
    s.send({ type: "run.start", runId: "r1", instruction: "Continue please", silent: true }, { type: "run.complete", runId: "r1", summary: "ok" });
    s.close();
    await r;
    expect(controller.state.history.map((t) => t.content)).toEqual(["do it", "ok"]);
  });

  it("calls the document handler first and keeps reading when a handler throws", async () => {
    const { service, controller } = setup();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const order: string[] = [];
    controller.setHandlers({
      onSectionAdd: (s) => {
        order.push(`add:${s.id}:${controller.state.focusPulse}`);
        if (s.id === "bad") throw new Error("boom");
      },
    });
    const s = new OpenStream();
    service.answer("/ai/agent/stream", s);
    const r = controller.run("x", ctx);
    await settle();
    s.send(
      { type: "run.start", runId: "r", instruction: "x" },
      { type: "section.add", section: { id: "bad" } },
      { type: "focus.section", sectionId: "bad" },
      { type: "section.add", section: { id: "good" } },
      { type: "run.complete", runId: "r", summary: "s" },
    );
    s.close();
    await r;
    expect(order).toEqual(["add:bad:0", "add:good:1"]);
    expect(controller.state.status).toBe("complete");
  });
});
