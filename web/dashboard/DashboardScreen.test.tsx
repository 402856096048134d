import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { NotificationProvider } from "../lib/Notification";
import { ModalProvider } from "../lib/useModal";
import { DashboardScreen } from "./DashboardScreen";

const navigate = vi.hoisted(() => vi.fn());
vi.mock("../lib/navigate", () => ({ navigate }));

type Call = { method: string; path: string; body: unknown };
let calls: Call[];
let answers: Record<string, () => Response>;
let scratch: HTMLElement;

const json = (value: unknown, status = 200) => () => new Response(JSON.stringify(value), { status });
const paper = (id: string, title: string, status = "draft", word_count = 0) => ({
  id,
  title,
  status,
  word_count,
  updated_at: new Date(Date.now() - 2 * 3600_000).toISOString().replace("Z", ""),
});

beforeEach(() => {
  localStorage.clear();
  navigate.mockReset();
  calls = [];
  answers = {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = url.replace(/^.*\/api/, "");
      const method = init.method ?? "GET";
      calls.push({ method, path, body: init.body ? JSON.parse(init.body as string) : undefined });
      const answer = answers[`${method} ${path}`];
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
});

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => void (await Promise.resolve()));
};

async function mount() {
  await act(async () =>
    render(
      <NotificationProvider>
        <ModalProvider>
          <DashboardScreen />
        </ModalProvider>
      </NotificationProvider>,
      scratch,
    ),
  );
  await settle();
}

const text = () => scratch.textContent ?? "";
const button = (label: string) =>
  [...scratch.querySelectorAll("button")].find((b) => b.textContent?.trim() === label) as HTMLButtonElement | undefined;
async function click(element: Element | null | undefined) {
  expect(element).toBeTruthy();
  await act(async () => void element!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
  await settle();
}
const notification = () => [scratch.querySelector(".q-notification-title")?.textContent, scratch.querySelector(".q-notification-body")?.textContent];

describe("DashboardScreen papers view", () => {
  it.each([
    { name: "an empty list", answer: [] },
    { name: "a value that is not a list", answer: { papers: [paper("p1", "Hidden")] } },
  ])("shows the empty state for $name", async ({ answer }) => {
    localStorage.setItem("token", "t");
    answers["GET /papers"] = json(answer);
    await mount();
    expect(text()).toContain("No papers yet");
    expect(button("Create your first paper")).toBeTruthy();
    expect(scratch.querySelector(".dash-grid")).toBeNull();
  });

  it("shows a failed fetch with Retry, and Retry shows the list", async () => {
    localStorage.setItem("token", "t");
    answers["GET /papers"] = json({ error: "boom" }, 500);
    await mount();
    expect(scratch.querySelector(".dash-error-text")?.textContent).toBe("API error: 500");
    answers["GET /papers"] = json([paper("p1", "Recovered", "review", 10000)]);
    await click(button("Retry"));
    expect(scratch.querySelector(".dash-error")).toBeNull();
    const card = scratch.querySelector(".dash-paper")!;
    expect(card.textContent).toContain("Recovered");
    expect(card.textContent).toContain("10,000 words");
    expect(card.textContent).toContain("Edited 2 hours ago");
    expect(card.textContent).toContain("95% complete");
    expect(card.querySelector(".dash-badge")?.textContent).toBe("REVIEW");
  });

  it("opens a card by click and by Enter, but its delete button only asks", async () => {
    localStorage.setItem("token", "t");
    answers["GET /papers"] = json([paper("p1", "First"), paper("p2", "Second")]);
    await mount();
    const cards = scratch.querySelectorAll(".dash-paper");
    await click(cards[1]);
    expect(navigate).toHaveBeenLastCalledWith("/editor?id=p2");
    await act(async () => void cards[0].dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(navigate).toHaveBeenLastCalledWith("/editor?id=p1");
    navigate.mockReset();
    await click(cards[0].querySelector(".dash-delete"));
    expect(navigate).not.toHaveBeenCalled();
    expect(document.querySelector("[role=dialog]")?.textContent).toContain("Delete “First”? This cannot be undone.");
    await click(button("Cancel"));
    expect(calls.some((c) => c.method === "DELETE")).toBe(false);
  });

  it("reports a failed create and enables the tile again", async () => {
    localStorage.setItem("token", "t");
    answers["GET /papers"] = json([paper("p1", "First")]);
    answers["POST /papers"] = json({}, 503);
    await mount();
    const tile = scratch.querySelector<HTMLButtonElement>(".dash-new-tile")!;
    await click(tile);
    expect(calls.find((c) => c.method === "POST")?.body).toEqual({ title: "Untitled Paper" });
    expect(notification()).toEqual(["Error", "API error: 503"]);
    expect(tile.disabled).toBe(false);
    expect(navigate).not.toHaveBeenCalled();
  });

  it("navigates to the new paper after a successful create", async () => {
    localStorage.setItem("token", "t");
    answers["GET /papers"] = json([]);
    answers["POST /papers"] = json({ id: "new-1", title: "Untitled Paper" });
    await mount();
    await click(button("Create your first paper"));
    expect(navigate).toHaveBeenCalledWith("/editor?id=new-1");
  });
});

describe("DashboardScreen session and settings", () => {
  it("without a token shows the banner, fetches anyway, and shows settings for a stored record", async () => {
    localStorage.setItem("quorix_user", JSON.stringify({ id: "u1", name: "grace", email: "g@navy.mil", institution: "Navy" }));
    answers["GET /papers"] = json({ error: "unauthorized" }, 401);
    await mount();
    expect(text()).toContain("Login to save your papers");
    expect(text()).toContain("API error: 401");
    expect(navigate).not.toHaveBeenCalled();
    await click(button("Settings"));
    expect(text()).toContain("Save Changes");
    expect(text()).not.toContain("Login to view settings");
  });

  it("saves name and institution without creating the sign-in key, and shows the new name", async () => {
    localStorage.setItem("quorix_user", JSON.stringify({ id: "u1", name: "Grace", email: "g@navy.mil", institution: "Navy" }));
    answers["GET /papers"] = json([paper("p1", "A", "draft", 10000)]);
    answers["PATCH /auth/me"] = json({ user: {} });
    await mount();
    await click(button("Settings"));
    expect(text()).toContain("58.6 KB / 1 GB");
    const inputs = scratch.querySelectorAll<HTMLInputElement>(".dash-row input:not([type=checkbox])");
    await act(async () => {
      inputs[0].value = "Grace Hopper";
      inputs[0].dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click(button("Save Changes"));
    expect(calls.find((c) => c.method === "PATCH")?.body).toEqual({ name: "Grace Hopper", institution: "Navy" });
    expect(localStorage.getItem("user")).toBeNull();
    expect(JSON.parse(localStorage.getItem("quorix_user")!)).toMatchObject({ name: "Grace Hopper", email: "g@navy.mil" });
    expect(notification()[0]).toBe("Settings saved");
    expect(scratch.querySelector(".dash-nav-name")?.textContent).toBe("Grace Hopper");
  });

  it("keeps storage unchanged when the save fails", async () => {
    const record = JSON.stringify({ id: "u1", name: "Grace", email: "g@navy.mil", institution: "Navy" });
    localStorage.setItem("token", "t");
    localStorage.setItem("user", record);
    answers["GET /papers"] = json([]);
    answers["PATCH /auth/me"] = json({}, 500);
    await mount();
    await click(button("Settings"));
    await click(button("Save Changes"));
    expect(notification()[0]).toBe("Failed to save");
    expect(localStorage.getItem("user")).toBe(record);
    expect(localStorage.getItem("quorix_user")).toBeNull();
  });

  it("stores a preference change at once", async () => {
    localStorage.setItem("token", "t");
    answers["GET /papers"] = json([]);
    await mount();
    await click(button("Settings"));
    const autoSave = scratch.querySelectorAll<HTMLInputElement>("input[type=checkbox]")[0];
    await act(async () => {
      autoSave.checked = false;
      autoSave.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(JSON.parse(localStorage.getItem("quorix_preferences")!)).toMatchObject({ autoSave: false, voiceFeedback: true });
  });
});

describe("DashboardScreen account menu", () => {
  it("closes on a press outside, and Log Out ends the session but keeps local preferences", async () => {
    localStorage.setItem("token", "t");
    localStorage.setItem("user", JSON.stringify({ id: "u1", name: "ada", email: "ada@lab.edu", institution: "" }));
    localStorage.setItem("quorix_user", JSON.stringify({ id: "u1", name: "Ada L", email: "ada@lab.edu", institution: "" }));
    localStorage.setItem("quorix_preferences", JSON.stringify({ language: "中文" }));
    localStorage.setItem("quorix_project_dir", "/data/paper");
    answers["GET /papers"] = json([]);
    await mount();
    const avatar = scratch.querySelector<HTMLButtonElement>(".dash-header .dash-avatar")!;
    expect(avatar.textContent).toBe("A");
    await click(avatar);
    expect(scratch.querySelector(".dash-menu-name")?.textContent).toBe("Ada L");
    await act(async () => void scratch.querySelector(".dash-menu")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(scratch.querySelector(".dash-menu")).not.toBeNull();
    await act(async () => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(scratch.querySelector(".dash-menu")).toBeNull();
    await click(avatar);
    await click(scratch.querySelector(".dash-menu-logout"));
    expect(navigate).toHaveBeenCalledWith("/");
    expect([localStorage.getItem("token"), localStorage.getItem("user"), localStorage.getItem("quorix_user")]).toEqual([null, null, null]);
    expect(localStorage.getItem("quorix_preferences")).toBe(JSON.stringify({ language: "中文" }));
    expect(localStorage.getItem("quorix_project_dir")).toBe("/data/paper");
  });
});
