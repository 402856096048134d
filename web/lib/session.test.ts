import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { API_BASE } from "./api";
import { getAuthConfig, hasToken, login, logout, register, storedUser } from "./session";

type Call = { url: string; init: RequestInit };

function answerWith(make: () => Response | Promise<Response>): Call[] {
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

const user = { id: "u1", name: "Ada", email: "ada@lab.edu", institution: "" };

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("login and register", () => {
  it("stores the token and the user record and never sends a stored token", async () => {
    localStorage.setItem("token", "old-token");
    const calls = answerWith(() => new Response(JSON.stringify({ token: "new", user }), { status: 200 }));
    const answer = await login("ada@lab.edu", " pass word ");
    expect(answer.token).toBe("new");
    expect(calls[0].url).toBe(`${API_BASE}/auth/login`);
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].init.headers).toEqual({ "Content-Type": "application/json" });
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ email: "ada@lab.edu", password: " pass word " });
    expect(localStorage.getItem("token")).toBe("new");
    expect(JSON.parse(localStorage.getItem("user")!)).toEqual(user);
    expect(storedUser()).toEqual(user);
  });

  it.each([
    { name: "all fields", input: { email: "a@b", password: "secret", name: "N", institution: "MIT", inviteCode: "ABC" },
      sent: { email: "a@b", password: "secret", name: "N", institution: "MIT", inviteCode: "ABC" } },
    { name: "empty institution and invite code left out", input: { email: "a@b", password: "secret", name: "N", institution: "", inviteCode: "" },
      sent: { email: "a@b", password: "secret", name: "N" } },
  ])("register sends $name", async ({ input, sent }) => {
    const calls = answerWith(() => new Response(JSON.stringify({ token: "t", user }), { status: 201 }));
    await register(input);
    expect(calls[0].url).toBe(`${API_BASE}/auth/register`);
    expect(JSON.parse(calls[0].init.body as string)).toEqual(sent);
    expect(localStorage.getItem("token")).toBe("t");
  });

  it.each([
    { name: "the service's error text", status: 401, body: JSON.stringify({ error: "Invalid email or password" }), text: "Invalid email or password" },
    { name: "an empty text without error", status: 400, body: "{}", text: "" },
    { name: "an empty text for a success without token", status: 200, body: JSON.stringify({ user }), text: "" },
  ])("fails with $name and stores nothing", async ({ status, body, text }) => {
    answerWith(() => new Response(body, { status }));
    const error = await login("a@b", "secret").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(text);
    expect(localStorage.getItem("token")).toBeNull();
    expect(localStorage.getItem("user")).toBeNull();
  });

  it("fails with the parser's error on an answer that is not JSON", async () => {
    answerWith(() => new Response("<h1>Bad gateway</h1>", { status: 502 }));
    await expect(register({ email: "a@b", password: "secret", name: "N" })).rejects.toThrow(SyntaxError);
    expect(hasToken()).toBe(false);
  });
});

describe("getAuthConfig", () => {
  it.each([
    { name: "invite required", make: () => new Response(JSON.stringify({ inviteRequired: true })), expected: true },
    { name: "invite not required", make: () => new Response(JSON.stringify({ inviteRequired: false })), expected: false },
    { name: "a refusal", make: () => new Response(JSON.stringify({ inviteRequired: true }), { status: 500 }), expected: false },
    { name: "an unreadable answer", make: () => new Response("nope"), expected: false },
    { name: "no answer", make: () => Promise.reject(new TypeError("Failed to fetch")), expected: false },
  ])("reads $name", async ({ make, expected }) => {
    const calls = answerWith(make);
    await expect(getAuthConfig()).resolves.toMatchObject({ inviteRequired: expected });
    expect(calls[0].url).toBe(`${API_BASE}/auth/config`);
    expect(calls[0].init.headers).toBeUndefined();
  });
});

describe("logout", () => {
  it("removes only the token and the user record", () => {
    const keep = { "cli-auth-redirect": "/cli-auth?code=AB12", quorix_user: "{}", quorix_preferences: "{}", quorix_voice_lang: "en" };
    localStorage.setItem("token", "t");
    localStorage.setItem("user", JSON.stringify(user));
    for (const [k, v] of Object.entries(keep)) localStorage.setItem(k, v);
    logout();
    expect(localStorage.getItem("token")).toBeNull();
    expect(localStorage.getItem("user")).toBeNull();
    for (const [k, v] of Object.entries(keep)) expect(localStorage.getItem(k)).toBe(v);
  });
});

describe("storedUser", () => {
  it.each([
    { stored: null, expected: null },
    { stored: "not json", expected: null },
    { stored: "null", expected: null },
    { stored: JSON.stringify(user), expected: user },
  ])("reads $stored", ({ stored, expected }) => {
    if (stored !== null) localStorage.setItem("user", stored);
    expect(storedUser()).toEqual(expected);
  });
});
