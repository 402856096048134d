import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { API_BASE } from "../lib/api";
import { CliAuthScreen } from "./CliAuthScreen";
import { approveCliCode, cliRedirectAddress, codeFromQuery, entryPhase } from "./approve";

const navigate = vi.hoisted(() => vi.fn());
vi.mock("../lib/navigate", () => ({ navigate }));

let scratch: HTMLElement;
let requests: { url: string; init: RequestInit }[];
let answer: () => Response | Promise<Response>;

beforeEach(() => {
  localStorage.clear();
  navigate.mockReset();
  requests = [];
  answer = () => new Response("{}");
  vi.stubGlobal("fetch", vi.fn(async (url: string, init: RequestInit) => (requests.push({ url, init }), answer())));
  scratch = document.createElement("div");
  document.body.appendChild(scratch);
});
afterEach(() => {
  render(null, scratch);
  scratch.remove();
  vi.unstubAllGlobals();
});

describe("approval rules", () => {
  it.each([
    { code: "", signedIn: true, phase: "no-code" },
    { code: "", signedIn: false, phase: "no-code" },
    { code: "AB12", signedIn: false, phase: "need-login" },
    { code: "AB12", signedIn: true, phase: "ready" },
  ])("code $code, signed in $signedIn: $phase", ({ code, signedIn, phase }) => {
    expect(entryPhase(code, signedIn)).toBe(phase);
  });

  it.each([
    { search: "", code: "" },
    { search: "?code=AB12-CD34", code: "AB12-CD34" },
    { search: "?code=a%26b%23c", code: "a&b#c" },
  ])("reads $search as $code and round-trips it through the redirect address", ({ search, code }) => {
    expect(codeFromQuery(search)).toBe(code);
    expect(codeFromQuery(cliRedirectAddress(code).slice("/cli-auth".length))).toBe(code);
  });

  it.each([
    { status: 400, body: JSON.stringify({ error: "Code expired" }), text: "Code expired" },
    { status: 404, body: "{}", text: "Approval failed" },
    { status: 500, body: "<html>", text: "Approval failed" },
  ])("fails a $status refusal with $text", async ({ status, body, text }) => {
    localStorage.setItem("token", "tok");
    answer = () => new Response(body, { status });
    await expect(approveCliCode("AB12")).rejects.toThrow(text);
    expect(requests[0].url).toBe(`${API_BASE}/auth/cli/approve`);
    expect(requests[0].init.headers).toEqual({ Authorization: "Bearer tok", "Content-Type": "application/json" });
    expect(JSON.parse(requests[0].init.body as string)).toEqual({ code: "AB12" });
  });
});

describe("CliAuthScreen", () => {
  const settle = async () => {
    for (let i = 0; i < 5; i++) await act(async () => void (await Promise.resolve()));
  };
  const mount = async (search: string) => {
    await act(async () => render(<CliAuthScreen search={search} />, scratch));
    await settle();
  };
  const heading = () => scratch.querySelector("h1")?.textContent;
  const button = (label: string) => [...scratch.querySelectorAll("button")].find((b) => b.textContent?.trim() === label);

  it("without a code asks for the CLI and offers no button", async () => {
    localStorage.setItem("token", "t");
    await mount("");
    expect(heading()).toBe("Missing authorization code");
    expect(scratch.textContent).toContain("Run quorix login in your terminal.");
    expect(scratch.querySelectorAll("button")).toHaveLength(0);
  });

  it("without a token shows the code and stores the way back before going to sign in", async () => {
    await mount("?code=AB12");
    expect(heading()).toBe("Log in to authorize CLI");
    expect(scratch.querySelector(".cli-code-box")?.textContent).toBe("Code: AB12");
    act(() => button("Log in")!.click());
    expect(localStorage.getItem("cli-auth-redirect")).toBe("/cli-auth?code=AB12");
    expect(navigate).toHaveBeenCalledWith("/auth");
    expect(requests).toHaveLength(0);
  });

  it("approves, and after a refusal tries the same code again", async () => {
    localStorage.setItem("token", "tok");
    await mount("?code=ZX81");
    expect(heading()).toBe("Authorize Quorix CLI");
    let release!: (r: Response) => void;
    answer = () => new Promise<Response>((resolve) => (release = resolve));
    act(() => button("Authorize")!.click());
    expect(scratch.textContent).toContain("Authorizing...");
    await act(async () => release(new Response("{}", { status: 403 })));
    await settle();
    expect(heading()).toBe("Authorization failed");
    expect(scratch.querySelector(".cli-error")?.textContent).toBe("Approval failed");
    act(() => button("Try again")!.click());
    expect(heading()).toBe("Authorize Quorix CLI");
    answer = () => new Response("{}");
    await act(async () => button("Authorize")!.click());
    await settle();
    expect(heading()).toBe("CLI authorized!");
    expect(requests.map((r) => JSON.parse(r.init.body as string).code)).toEqual(["ZX81", "ZX81"]);
  });

  it("falls back to sign-in when the token disappeared before Authorize", async () => {
    localStorage.setItem("token", "tok");
    await mount("?code=AB12");
    localStorage.removeItem("token");
    await act(async () => button("Authorize")!.click());
    expect(heading()).toBe("Log in to authorize CLI");
    expect(requests).toHaveLength(0);
  });

  it("shows a network failure's own text", async () => {
    localStorage.setItem("token", "tok");
    answer = () => Promise.reject(new TypeError("Failed to fetch"));
    await mount("?code=AB12");
    await act(async () => button("Authorize")!.click());
    await settle();
    expect(scratch.querySelector(".cli-error")?.textContent).toBe("Failed to fetch");
  });
});
