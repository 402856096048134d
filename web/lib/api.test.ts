import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { API_BASE, StaleBlockError, api, apiRequest, authHeaders, encodeSegment, isStaleBlock } from "./api";

type Call = { url: string; init: RequestInit };

/** Replaces fetch with one that records each call and answers with the given response. */
function answerWith(make: () => Response): Call[] {
  const calls: Call[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      calls.push({ url, init });
      return make();
    }),
  );
  return calls;
}

function json(value: unknown, status = 200) {
  return new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
}

function headerEntries(init: RequestInit): [string, string][] {
  return Object.entries((init.headers ?? {}) as Record<string, string>);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("apiRequest", () => {
  it.each([
    { name: "GET without token", token: null, method: undefined, extra: undefined,
      expected: [["Content-Type", "application/json"]] },
    { name: "DELETE with token", token: "tok1", method: "DELETE", extra: undefined,
      expected: [["Content-Type", "application/json"], ["Authorization", "Bearer tok1"]] },
    { name: "caller header appended last", token: "tok2", method: "POST", extra: { "X-Trace": "7" },
      expected: [["Content-Type", "application/json"], ["Authorization", "Bearer tok2"], ["X-Trace", "7"]] },
    { name: "caller replaces content type whatever its case", token: null, method: "PUT", extra: { "content-type": "text/plain" },
      expected: [["content-type", "text/plain"]] },
    { name: "caller replaces authorization", token: "tok3", method: undefined, extra: { Authorization: "Bearer other" },
      expected: [["Content-Type", "application/json"], ["Authorization", "Bearer other"]] },
  ] as { name: string; token: string | null; method?: string; extra?: Record<string, string>; expected: string[][] }[])(
    "sends headers in order: $name", async ({ token, method, extra, expected }) => {
    if (token) localStorage.setItem("token", token);
    const calls = answerWith(() => json({ ok: true }));
    await apiRequest("/papers", { method, headers: extra });
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe(`${API_BASE}/papers`);
    expect(calls[0].init.method).toBe(method ?? "GET");
    expect(headerEntries(calls[0].init)).toEqual(expected);
  });

  it("reads the token afresh for every request", async () => {
    const calls = answerWith(() => json([]));
    await api.listPapers();
    localStorage.setItem("token", "later");
    await api.listPapers();
    localStorage.removeItem("token");
    await api.listPapers();
    expect(calls.map((c) => (c.init.headers as Record<string, string>).Authorization)).toEqual([
      undefined,
      "Bearer later",
      undefined,
    ]);
  });

  it.each([500, 401, 404, 300])("fails with \"API error: %i\" and leaves the token stored", async (status) => {
    localStorage.setItem("token", "keep");
    answerWith(() => new Response("{}", { status }));
    await expect(api.listPapers()).rejects.toThrow(`API error: ${status}`);
    expect(localStorage.getItem("token")).toBe("keep");
  });

  it.each([
    { name: "DELETE answered 200 with an empty body", run: () => api.deletePaper("p1"), body: "" },
    { name: "PATCH answered with plain text", run: () => api.updatePaper("p1", { title: "x" }), body: "ok" },
  ])("fails on a success that is not JSON: $name", async ({ run, body }) => {
    answerWith(() => new Response(body, { status: 200 }));
    await expect(run()).rejects.toThrow(SyntaxError);
  });

  it("yields the parsed JSON body", async () => {
    answerWith(() => json([{ id: "a", title: "T", status: "draft", updated_at: "2026-01-01" }]));
    await expect(api.listPapers()).resolves.toEqual([{ id: "a", title: "T", status: "draft", updated_at: "2026-01-01" }]);
  });
});

describe("api paths and bodies", () => {
  it.each([
    { op: () => api.createPaper("Untitled Paper"), method: "POST", path: "/papers", body: { title: "Untitled Paper" } },
    { op: () => api.getPaper("p 1"), method: "GET", path: "/papers/p 1", body: undefined },
    { op: () => api.addSection("p1", { num: "1", title: "Intro", content: "", order: 0, level: 1 }), method: "POST",
      path: "/papers/p1/sections", body: { num: "1", title: "Intro", content: "", order: 0, level: 1 } },
    { op: () => api.updateSection("p1", "s1", { title: "T" }), method: "PATCH", path: "/papers/p1/sections/s1", body: { title: "T" } },
    { op: () => api.reorderSections("p1", ["b", "a"]), method: "PUT", path: "/papers/p1/sections/order", body: { orderedIds: ["b", "a"] } },
    { op: () => api.deleteSection("p1", "s1"), method: "DELETE", path: "/papers/p1/sections/s1", body: undefined },
    { op: () => api.addBlock("p1", "s1", "figure"), method: "POST", path: "/papers/p1/blocks", body: { sectionId: "s1", blockType: "figure" } },
    { op: () => api.deleteBlock("p1", "b1"), method: "DELETE", path: "/papers/p1/blocks/b1", body: undefined },
    { op: () => api.updateReference("p1", "r1", { year: 2020 }), method: "PATCH", path: "/papers/p1/refs/r1", body: { year: 2020 } },
    { op: () => api.verifyDOI("10.1000/xyz 1"), method: "GET", path: "/references/verify/10.1000%2Fxyz%201", body: undefined },
    { op: () => api.listProjectFiles("p1"), method: "GET", path: "/papers/p1/files", body: undefined },
    { op: () => api.renameProjectFile("p1", "a b/c.csv", "d.csv"), method: "PATCH", path: "/papers/p1/files/a%20b%2Fc.csv", body: { newName: "d.csv" } },
    { op: () => api.deleteProjectFile("p1", "a b/c.csv"), method: "DELETE", path: "/papers/p1/files/a%20b%2Fc.csv", body: undefined },
    { op: () => api.getFileContent("p1", "r#1?.txt"), method: "GET", path: "/papers/p1/files/r%231%3F.txt/content", body: undefined },
    { op: () => api.saveFileContent("p1", "n.md", "hi"), method: "PUT", path: "/papers/p1/files/n.md/content", body: { content: "hi" } },
    { op: () => api.getConversation("p1"), method: "GET", path: "/ai/conversation/p1", body: undefined },
    { op: () => api.clearConversation("p1"), method: "DELETE", path: "/ai/conversation/p1", body: undefined },
    { op: () => api.popLastConversationStub("p1"), method: "DELETE", path: "/ai/conversation/p1/last-stub", body: undefined },
    { op: () => api.getRunTrace("p1", "r9"), method: "GET", path: "/ai/trace/p1/r9", body: undefined },
    { op: () => api.transform("x"), method: "POST", path: "/ai/transform", body: { text: "x" } },
    { op: () => api.listExportTemplates(), method: "GET", path: "/export/templates", body: undefined },
    { op: () => api.updateProfile({ name: "N", institution: "I" }), method: "PATCH", path: "/auth/me", body: { name: "N", institution: "I" } },
    { op: () => api.getProfile(), method: "GET", path: "/profile", body: undefined },
    { op: () => api.saveProfile({ a: 1 }), method: "PUT", path: "/profile", body: { a: 1 } },
    { op: () => api.profileLookup("0000-0001"), method: "POST", path: "/profile/lookup", body: { query: "0000-0001" } },
    { op: () => api.profileGenerate({ name: "N", institution: "I", papers: [] }), method: "POST", path: "/profile/generate",
      body: { name: "N", institution: "I", papers: [] } },
    { op: () => api.listApiKeys(), method: "GET", path: "/keys", body: undefined },
    { op: () => api.createApiKey("ci"), method: "POST", path: "/keys", body: { name: "ci" } },
    { op: () => api.revokeApiKey("k1"), method: "PATCH", path: "/keys/k1", body: undefined },
    { op: () => api.deleteApiKey("k1"), method: "DELETE", path: "/keys/k1", body: undefined },
    { op: () => api.getApiLogs(), method: "GET", path: "/keys/logs/all", body: undefined },
  ])("$method $path", async ({ op, method, path, body }) => {
    const calls = answerWith(() => json({}));
    await op();
    expect(calls[0].url).toBe(API_BASE + path);
    expect(calls[0].init.method).toBe(method);
    expect(calls[0].init.body === undefined ? undefined : JSON.parse(calls[0].init.body as string)).toEqual(body);
  });

  it("percent-encodes a file name with a space and a slash as one segment", () => {
    expect(encodeSegment("my data/run 1.csv")).toBe("my%20data%2Frun%201.csv");
    expect(encodeSegment("a-_.!~*'()z")).toBe("a-_.!~*'()z");
  });

  it.each(["", ".", ".."])("refuses the path segment %j before sending anything", async (name) => {
    const calls = answerWith(() => json({}));
    await expect(api.deleteProjectFile("p1", name)).rejects.toThrow("Invalid path segment");
    expect(calls).toHaveLength(0);
  });
});

describe("updateBlock", () => {
  it.each([
    { name: "with currentUpdatedAt", body: JSON.stringify({ currentUpdatedAt: "2026-02-01T10:00:00" }), expected: "2026-02-01T10:00:00" },
    { name: "with an empty object", body: "{}", expected: undefined },
    { name: "with an unreadable body", body: "<html>", expected: undefined },
  ])("turns 409 into STALE_BLOCK $name", async ({ body, expected }) => {
    answerWith(() => new Response(body, { status: 409 }));
    const error = await api.updateBlock("p1", "b1", { caption: "c", expectedUpdatedAt: "old" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(StaleBlockError);
    expect((error as Error).message).toBe("STALE_BLOCK");
    expect(isStaleBlock(error)).toBe(true);
    expect("currentUpdatedAt" in (error as object)).toBe(expected !== undefined);
    expect((error as StaleBlockError).currentUpdatedAt).toBe(expected);
  });

  it("sends the camel-case body with the token and yields the new stamp", async () => {
    localStorage.setItem("token", "t");
    const calls = answerWith(() => json({ updatedAt: "2026-02-02T00:00:00" }));
    await expect(api.updateBlock("p1", "b1", { data: { rows: 2 }, expectedUpdatedAt: "s" })).resolves.toEqual({
      updatedAt: "2026-02-02T00:00:00",
    });
    expect(calls[0].url).toBe(`${API_BASE}/papers/p1/blocks/b1`);
    expect(calls[0].init.method).toBe("PATCH");
    expect(headerEntries(calls[0].init)).toEqual([["Content-Type", "application/json"], ["Authorization", "Bearer t"]]);
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ data: { rows: 2 }, expectedUpdatedAt: "s" });
  });

  it("fails other refusals with the ordinary text", async () => {
    answerWith(() => new Response("{}", { status: 403 }));
    const error = await api.updateBlock("p1", "b1", {}).catch((e: unknown) => e);
    expect((error as Error).message).toBe("API error: 403");
    expect(isStaleBlock(error)).toBe(false);
  });
});

describe("getSharedPaper", () => {
  it.each([null, "secret"])("never sends the token (stored: %s)", async (token) => {
    if (token) localStorage.setItem("token", token);
    const calls = answerWith(() => json({ title: "Shared" }));
    await expect(api.getSharedPaper("s1")).resolves.toEqual({ title: "Shared" });
    expect(calls[0].url).toBe(`${API_BASE}/shared/s1`);
    expect(headerEntries(calls[0].init)).toEqual([["Content-Type", "application/json"]]);
  });

  it("fails with the status text", async () => {
    answerWith(() => new Response("", { status: 404 }));
    await expect(api.getSharedPaper("s1")).rejects.toThrow("API error: 404");
  });
});

describe("uploads and previews", () => {
  it.each([
    { name: "project file", run: (f: File) => api.uploadProjectFile("p1", f), path: "/papers/p1/files/upload" },
    { name: "profile", run: (f: File) => api.profileUpload(f), path: "/profile/upload" },
  ])("sends a $name as one multipart part with only the authorization header", async ({ run, path }) => {
    localStorage.setItem("token", "t");
    const calls = answerWith(() => json({ title: "Paper" }));
    const file = new File(["a,b\n1,2\n"], "data set.csv", { type: "text/csv" });
    await expect(run(file)).resolves.toEqual({ title: "Paper" });
    expect(calls[0].url).toBe(API_BASE + path);
    expect(calls[0].init.method).toBe("POST");
    expect(headerEntries(calls[0].init)).toEqual([["Authorization", "Bearer t"]]);
    const form = calls[0].init.body as FormData;
    expect([...form.keys()]).toEqual(["file"]);
    expect((form.get("file") as File).name).toBe("data set.csv");
  });

  it("fails a refused upload with \"Upload failed\"", async () => {
    answerWith(() => json({ error: "too big" }, 413));
    await expect(api.uploadProjectFile("p1", new File(["x"], "x.txt"))).rejects.toThrow(/^Upload failed$/);
  });

  it("yields an object address for a raw preview and keeps the media type", async () => {
    const created: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      created.push(blob as Blob);
      return "blob:local/1";
    });
    const calls = answerWith(() => new Response(new Uint8Array([137, 80, 78, 71]), { status: 200, headers: { "Content-Type": "image/png" } }));
    await expect(api.getFileRawBlobUrl("p1", "fig 1.png")).resolves.toBe("blob:local/1");
    expect(calls[0].url).toBe(`${API_BASE}/papers/p1/files/fig%201.png/raw`);
    expect(headerEntries(calls[0].init)).toEqual([]);
    expect(created[0].type).toBe("image/png");
    expect(created[0].size).toBe(4);
  });

  it("fails a refused preview with its status", async () => {
    answerWith(() => new Response("", { status: 404 }));
    await expect(api.getFileRawBlobUrl("p1", "x.png")).rejects.toThrow("Preview failed: 404");
  });
});

describe("authHeaders", () => {
  it.each([
    { token: null, json: false, expected: {} },
    { token: null, json: true, expected: { "Content-Type": "application/json" } },
    { token: "t", json: false, expected: { Authorization: "Bearer t" } },
    { token: "t", json: true, expected: { "Content-Type": "application/json", Authorization: "Bearer t" } },
  ])("token $token, json $json", ({ token, json: withJson, expected }) => {
    if (token) localStorage.setItem("token", token);
    expect(authHeaders({ json: withJson })).toEqual(expected);
  });
});
