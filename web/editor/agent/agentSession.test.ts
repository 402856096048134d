import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AgentSession } from "./agentSession";
import { AgentRunController } from "./controller";
import { OpenStream, scriptedFetch } from "./testStreams";
import type { AgentContext } from "./types";

const ctx: AgentContext = { paperId: "p1", paperTitle: "T" };

function setup(token: string | null = "tok") {
  const service = scriptedFetch();
  const controller = new AgentRunController({
    fetch: service.fetch,
    apiBase: "http://127.0.0.1:1/api",
    headers: () => ({ Authorization: "Bearer tok" }),
    popLastConversationStub: () => Promise.resolve(),
  });
  const clearConversation = vi.fn(() => Promise.resolve());
  const session = new AgentSession(controller, {
    setTimeout: (cb, ms) => setTimeout(cb, ms),
    clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
    setInterval: (cb, ms) => setInterval(cb, ms),
    clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
    readToken: () => token,
    getConversation: () => Promise.resolve({ turns: [{ role: "user", content: "old", at: "t", runId: "r0" }] }),
    clearConversation,
  });
  return { service, controller, session, clearConversation };
}

const statusCalls = (service: ReturnType<typeof scriptedFetch>) => service.requests.filter((r) => r.url.startsWith("/ai/agent/status/")).length;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("status poll", () => {
  it("polls right away and every 3000 ms with the stored token, and observes an active run once", async () => {
    const { service, session, controller } = setup();
    service.answer("/ai/agent/status/p1", new Response('{"active":false}'));
    service.answer("/ai/agent/status/p1", new Response('{"active":true}'));
    const stream = new OpenStream();
    service.answer("/ai/agent/observe/p1", stream);
    session.openPaper("p1");
    await vi.advanceTimersByTimeAsync(0);
    expect(statusCalls(service)).toBe(1);
    expect(service.requests.find((r) => r.url === "/ai/agent/status/p1")!.headers).toEqual({ Authorization: "Bearer tok" });
    expect(controller.state.history.map((t) => t.content)).toEqual(["old"]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(statusCalls(service)).toBe(2);
    expect(controller.state.observing).toBe(true);
    expect(session.watching).toBe(true);
    await vi.advanceTimersByTimeAsync(9000);
    // Watching: the poll skips its work.
    expect(statusCalls(service)).toBe(2);
    session.dispose();
    stream.close();
  });

  it("attaches again after Stop watching while the service still reports the run", async () => {
    const { service, session, controller } = setup();
    for (let i = 0; i < 5; i++) service.answer("/ai/agent/status/p1", () => new Response('{"active":true}'));
    service.answer("/ai/agent/observe/p1", new OpenStream());
    service.answer("/ai/agent/observe/p1", new OpenStream());
    session.openPaper("p1");
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.observing).toBe(true);
    controller.stopObserving();
    expect(session.watching).toBe(false);
    await vi.advanceTimersByTimeAsync(3000);
    expect(controller.state.observing).toBe(true);
    expect(service.requests.filter((r) => r.url === "/ai/agent/observe/p1")).toHaveLength(2);
    session.dispose();
  });

  it.each([
    { name: "without a stored token no poll runs", token: null, answer: '{"active":true}', observes: 0, polls: 0 },
    { name: "an answer that is not JSON changes nothing", token: "tok", answer: "<html>", observes: 0, polls: 2 },
    { name: "an answer without a true active changes nothing", token: "tok", answer: '{"active":"yes"}', observes: 0, polls: 2 },
  ])("$name", async ({ token, answer, observes, polls }) => {
    const { service, session } = setup(token);
    for (let i = 0; i < 3; i++) service.answer("/ai/agent/status/p1", () => new Response(answer));
    session.openPaper("p1");
    await vi.advanceTimersByTimeAsync(3000);
    expect(statusCalls(service)).toBe(polls);
    expect(service.requests.filter((r) => r.url.startsWith("/ai/agent/observe"))).toHaveLength(observes);
    session.dispose();
  });

  it("an answer that arrives after the paper closed is dropped", async () => {
    const { service, session, controller } = setup();
    let release!: (r: Response) => void;
    service.answer("/ai/agent/status/p1", () => new Response(new ReadableStream({ start: (c) => void (release = (r) => r.text().then((t) => { c.enqueue(new TextEncoder().encode(t)); c.close(); })) })));
    session.openPaper("p1");
    await vi.advanceTimersByTimeAsync(0);
    session.closePaper();
    release(new Response('{"active":true}'));
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.observing).toBe(false);
  });
});

describe("sending", () => {
  it("moves the progress bar 15 → 30 → 40 → 100 → 0 and leaves it to the newest send", async () => {
    const { service, session } = setup(null);
    const seen: number[] = [];
    session.subscribe(() => seen.push(session.sendProgress));
    const first = new OpenStream();
    const second = new OpenStream();
    service.answer("/ai/agent/stream", first);
    service.answer("/ai/agent/stream", second);
    const a = session.send("one", () => ctx);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([15, 30, 40]);
    const b = session.send("two", () => ctx);
    await vi.advanceTimersByTimeAsync(0);
    first.close();
    await a;
    expect(session.sendProgress).toBe(40); // the older send leaves the bar alone
    second.close();
    await b;
    expect(session.sendProgress).toBe(100);
    await vi.advanceTimersByTimeAsync(599);
    expect(session.sendProgress).toBe(100);
    await vi.advanceTimersByTimeAsync(1);
    expect(session.sendProgress).toBe(0);
  });

  it("an empty instruction sends nothing", async () => {
    const { service, session } = setup(null);
    await session.send("", () => ctx);
    expect(service.requests).toHaveLength(0);
    expect(session.sendProgress).toBe(0);
  });

  it("sending while running supersedes the run and carries force and the yolo flag", async () => {
    const { service, session, controller } = setup(null);
    const first = new OpenStream();
    service.answer("/ai/agent/stream", first);
    void session.send("one", () => ctx);
    await vi.advanceTimersByTimeAsync(0);
    first.send({ type: "run.start", runId: "rA", instruction: "one" });
    await vi.advanceTimersByTimeAsync(0);
    session.setYolo(true);
    session.openPaper("p1");
    session.setYolo(false);
    session.setYolo(true);
    service.answer("/ai/agent/stream", new OpenStream());
    void session.send("two", () => ctx, "voice");
    await vi.advanceTimersByTimeAsync(0);
    const posts = service.requests.filter((r) => r.url === "/ai/agent/stream");
    expect(posts[1].body).toMatchObject({ text: "two", force: true, yolo: true, source: "voice" });
    // The first setYolo came before a paper was open, so only the later two reached the service.
    expect(service.requests.filter((r) => r.url === "/ai/agent/yolo").map((r) => r.body)).toEqual([
      { paperId: "p1", yolo: false },
      { paperId: "p1", yolo: true },
    ]);
    first.send({ type: "run.cancel", runId: "rA" });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.status).toBe("running");
    session.dispose();
  });

  it("new conversation clears here and on the service", () => {
    const { session, controller, clearConversation } = setup(null);
    controller.setHistory([{ role: "user", content: "q", at: "t" }]);
    session.openPaper("p1");
    session.newConversation();
    expect(controller.state.history).toEqual([]);
    expect(clearConversation).toHaveBeenCalledWith("p1");
  });

  it("Escape cancels only while running with a paper open", async () => {
    const { service, session, controller } = setup(null);
    expect(session.escape()).toBe(false);
    const s = new OpenStream();
    service.answer("/ai/agent/observe/p1", s);
    session.openPaper("p1");
    void controller.observe("p1");
    await vi.advanceTimersByTimeAsync(0);
    expect(session.escape()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.status).toBe("cancelled");
    expect(service.requests.some((r) => r.url === "/ai/agent/cancel")).toBe(true);
  });
});
