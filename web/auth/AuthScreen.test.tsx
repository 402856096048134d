import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { ModalProvider } from "../lib/useModal";
import { AuthScreen, LEAVE_MS, SOCIAL_HINT_MS } from "./AuthScreen";

const navigate = vi.hoisted(() => vi.fn());
vi.mock("../lib/navigate", () => ({ navigate }));

type Call = { url: string; body: unknown };
let calls: Call[];
let answers: Record<string, () => Response>;
let scratch: HTMLElement;

beforeEach(() => {
  localStorage.clear();
  navigate.mockReset();
  calls = [];
  answers = { "/auth/config": () => new Response(JSON.stringify({ inviteRequired: false })) };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.replace(/^.*\/api/, "");
      calls.push({ url: path, body: init.body ? JSON.parse(init.body as string) : undefined });
      const answer = answers[path];
      if (!answer) throw new TypeError("Failed to fetch");
      return answer();
    }),
  );
  scratch = document.createElement("div");
  document.body.appendChild(scratch);
});
afterEach(() => {
  render(null, scratch);
  scratch.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => void (await Promise.resolve()));
};

async function mount() {
  await act(async () => render(<ModalProvider><AuthScreen /></ModalProvider>, scratch));
  await settle();
}

const $ = <T extends Element = HTMLElement>(selector: string) => scratch.querySelector(selector) as T | null;
const button = (label: string) =>
  [...scratch.querySelectorAll("button")].find((b) => b.textContent?.trim() === label) as HTMLButtonElement | undefined;

function type(selector: string, value: string) {
  const input = $<HTMLInputElement>(selector)!;
  act(() => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function submit() {
  await act(async () => void $<HTMLFormElement>("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
  await settle();
}

describe("AuthScreen", () => {
  it.each([
    { redirect: null, expected: "/editor" },
    { redirect: "/cli-auth?code=ZX81", expected: "/cli-auth?code=ZX81" },
  ])("with a stored token never shows the form and leaves for $expected after 500 ms", async ({ redirect, expected }) => {
    vi.useFakeTimers();
    localStorage.setItem("token", "t");
    if (redirect) localStorage.setItem("cli-auth-redirect", redirect);
    await mount();
    expect($("form")).toBeNull();
    expect($(".auth-leaving")).not.toBeNull();
    expect(localStorage.getItem("cli-auth-redirect")).toBeNull();
    act(() => void vi.advanceTimersByTime(LEAVE_MS - 1));
    expect(navigate).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(navigate).toHaveBeenCalledWith(expected);
  });

  it("shows every field error at once, sends nothing and keeps values when switching tabs", async () => {
    answers["/auth/config"] = () => new Response(JSON.stringify({ inviteRequired: true }));
    await mount();
    act(() => button("Sign Up")!.click());
    type("#auth-email", "no-at-sign");
    type("#auth-password", "12345");
    await submit();
    const errors = [...scratch.querySelectorAll(".auth-error")].map((e) => e.textContent);
    expect(errors).toEqual([
      "Name is required",
      "Please enter a valid email",
      "Password must be at least 6 characters",
      "Invite code is required during beta",
    ]);
    expect(scratch.querySelectorAll(".auth-field-error")).toHaveLength(4);
    expect(calls.map((c) => c.url)).toEqual(["/auth/config"]);
    act(() => button("Log In")!.click());
    expect(scratch.querySelectorAll(".auth-error")).toHaveLength(0);
    expect($<HTMLInputElement>("#auth-email")!.value).toBe("no-at-sign");
  });

  it("logs in, follows the stored approval address and removes it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    localStorage.setItem("cli-auth-redirect", "/cli-auth?code=AB12");
    answers["/auth/login"] = () => new Response(JSON.stringify({ token: "tok", user: { id: "u" } }));
    await mount();
    type("#auth-email", "ada@lab.edu");
    type("#auth-password", " secret! ");
    await submit();
    expect(calls[1]).toEqual({ url: "/auth/login", body: { email: "ada@lab.edu", password: " secret! " } });
    expect($(".auth-check")).not.toBeNull();
    expect(button("Log In")).toBeDefined();
    expect($<HTMLButtonElement>(".auth-submit")!.disabled).toBe(true);
    expect(localStorage.getItem("cli-auth-redirect")).toBeNull();
    act(() => void vi.advanceTimersByTime(LEAVE_MS));
    expect(navigate).toHaveBeenCalledWith("/cli-auth?code=AB12");
  });

  it("registers with the invite code trimmed and upper-cased, goes to onboarding and leaves the redirect stored", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    localStorage.setItem("cli-auth-redirect", "/cli-auth?code=AB12");
    answers["/auth/config"] = () => new Response(JSON.stringify({ inviteRequired: true }));
    answers["/auth/register"] = () => new Response(JSON.stringify({ token: "tok", user: { id: "u" } }));
    await mount();
    act(() => button("Sign Up")!.click());
    type("#auth-name", "Ada Lovelace");
    type("#auth-email", "ada@lab.edu");
    type("#auth-password", "secret");
    type("#auth-invite", "  beta7 ");
    expect($<HTMLInputElement>("#auth-invite")!.value).toBe("  BETA7 ");
    await submit();
    expect(calls[1]).toEqual({
      url: "/auth/register",
      body: { email: "ada@lab.edu", password: "secret", name: "Ada Lovelace", inviteCode: "BETA7" },
    });
    act(() => void vi.advanceTimersByTime(LEAVE_MS));
    expect(navigate).toHaveBeenCalledWith("/onboarding");
    expect(localStorage.getItem("cli-auth-redirect")).toBe("/cli-auth?code=AB12");
  });

  it.each([
    { name: "the service's error", make: () => new Response(JSON.stringify({ error: "Email already registered" }), { status: 409 }), shown: "Email already registered" },
    { name: "no error text", make: () => new Response("{}", { status: 500 }), shown: "Something went wrong" },
  ])("shows $name when registration is refused", async ({ make, shown }) => {
    answers["/auth/register"] = make;
    await mount();
    act(() => button("Sign Up")!.click());
    type("#auth-name", "Ada");
    type("#auth-email", "ada@lab.edu");
    type("#auth-password", "secret");
    await submit();
    expect($(".auth-form-error")?.textContent).toBe(shown);
    expect($<HTMLButtonElement>(".auth-submit")!.disabled).toBe(false);
    expect($(".auth-invite")).toBeNull();
    expect(calls[1].body).not.toHaveProperty("inviteCode");
    expect(localStorage.getItem("token")).toBeNull();
    expect(navigate).not.toHaveBeenCalled();
  });

  it("shows a social hint for 3 s and the default line otherwise", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await mount();
    expect($(".auth-social-hint")?.textContent).toBe("Social login coming soon");
    act(() => button("ORCID")!.click());
    expect($(".auth-social-hint")?.textContent).toBe("ORCID login coming soon");
    act(() => void vi.advanceTimersByTime(SOCIAL_HINT_MS - 1));
    act(() => button("GitHub")!.click());
    act(() => void vi.advanceTimersByTime(SOCIAL_HINT_MS - 1));
    expect($(".auth-social-hint")?.textContent).toBe("GitHub login coming soon");
    act(() => void vi.advanceTimersByTime(1));
    expect($(".auth-social-hint")?.textContent).toBe("Social login coming soon");
  });

  it("toggles the password display and the forgot-password note, and opens the legal alerts", async () => {
    await mount();
    expect($<HTMLInputElement>("#auth-password")!.type).toBe("password");
    expect($<HTMLInputElement>("#auth-password")!.placeholder).toBe("");
    act(() => button("Show")!.click());
    expect($<HTMLInputElement>("#auth-password")!.type).toBe("text");
    act(() => button("Forgot password?")!.click());
    expect($(".auth-note")?.textContent).toMatch(/^Email .+@.+ to reset your password$/);
    act(() => button("Forgot password?")!.click());
    expect($(".auth-note")).toBeNull();
    act(() => button("Sign Up")!.click());
    expect($<HTMLInputElement>("#auth-password")!.placeholder).toBe("Min 6 characters");
    for (const [label, title] of [["Terms", "Terms of Service"], ["Privacy Policy", "Privacy Policy"]]) {
      act(() => button(label)!.click());
      expect($(".q-modal-title")?.textContent).toBe(title);
      expect($(".q-modal-message")?.textContent).toBe("Our Terms of Service and Privacy Policy will be published at launch.");
      act(() => button("Got it")!.click());
      expect($(".q-modal")).toBeNull();
    }
  });
});
