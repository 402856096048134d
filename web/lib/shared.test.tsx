import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { NotificationProvider, useNotify, type Notify } from "./Notification";
import { ModalProvider, alertView, confirmView, useModal, type ModalService } from "./useModal";
import { Footer } from "./Footer";
import { Logo } from "./Logo";
import { PenLoader } from "./PenLoader";

let scratch: HTMLElement;
beforeEach(() => {
  scratch = document.createElement("div");
  document.body.appendChild(scratch);
});
afterEach(() => {
  render(null, scratch);
  scratch.remove();
  vi.useRealTimers();
});

describe("Notification", () => {
  function mountWithNotify(): Notify {
    let notify: Notify | null = null;
    function Probe() {
      notify = useNotify();
      return null;
    }
    act(() => render(<NotificationProvider><Probe /></NotificationProvider>, scratch));
    return notify!;
  }

  it("shows a title and body, replaces the message and hides 4 s after the latest one", () => {
    vi.useFakeTimers();
    const notify = mountWithNotify();
    act(() => notify("Save failed", "API error: 500"));
    expect(scratch.querySelector(".q-notification")?.textContent).toBe("Save failedAPI error: 500");
    act(() => void vi.advanceTimersByTime(3000));
    act(() => notify("Deleted"));
    expect(scratch.querySelectorAll(".q-notification")).toHaveLength(1);
    expect(scratch.querySelector(".q-notification-title")?.textContent).toBe("Deleted");
    expect(scratch.querySelector(".q-notification-body")).toBeNull();
    act(() => void vi.advanceTimersByTime(3999));
    expect(scratch.querySelector(".q-notification")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(scratch.querySelector(".q-notification")).toBeNull();
  });

  it("throws outside its provider", () => {
    function Lonely() {
      useNotify();
      return null;
    }
    expect(() => act(() => render(<Lonely />, scratch))).toThrow(/NotificationProvider/);
  });
});

describe("useModal", () => {
  function mountWithModal(): ModalService {
    let modal: ModalService | null = null;
    function Probe() {
      modal = useModal();
      return null;
    }
    act(() => render(<ModalProvider><Probe /></ModalProvider>, scratch));
    return modal!;
  }
  const buttons = () => [...scratch.querySelectorAll(".q-modal-actions button")].map((b) => b.textContent);
  const key = (k: string) => act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: k })));

  it.each([
    { args: ["Saved."] as const, title: undefined, tone: "info", labels: ["Got it"] },
    { args: ["Terms of Service", "Published at launch.", undefined, undefined] as const, title: "Terms of Service", tone: "info", labels: ["Got it"] },
    { args: [{ title: "Done", message: "m", tone: "success" as const, buttonLabel: "Close" }] as const, title: "Done", tone: "success", labels: ["Close"] },
  ])("alert texts for $args", ({ args, title, tone, labels }) => {
    const view = alertView(...(args as unknown as Parameters<typeof alertView>));
    expect(view.title).toBe(title);
    expect(view.tone).toBe(tone);
    expect([view.confirmLabel]).toEqual(labels);
  });

  it.each([
    { args: ["Delete?"], tone: "info", confirm: "Confirm", cancel: "Cancel" },
    { args: [{ message: "Delete?", danger: true }], tone: "danger", confirm: "Delete", cancel: "Cancel" },
    { args: [{ message: "Delete?", danger: true, tone: "warning" }], tone: "danger", confirm: "Delete", cancel: "Cancel" },
    { args: ["Leave", "Unsaved text", "warning", "Leave", "Stay"], tone: "warning", confirm: "Leave", cancel: "Stay" },
    { args: ["Remove", "Gone for good", undefined, undefined, undefined, true], tone: "danger", confirm: "Delete", cancel: "Cancel" },
  ])("confirm texts for $args", ({ args, tone, confirm, cancel }) => {
    const view = confirmView(...(args as unknown as Parameters<typeof confirmView>));
    expect(view).toMatchObject({ tone, confirmLabel: confirm, cancelLabel: cancel });
  });

  it.each([
    { how: "Enter", act: () => key("Enter"), expected: true },
    { how: "Escape", act: () => key("Escape"), expected: false },
    { how: "the confirm button", act: () => act(() => (scratch.querySelectorAll(".q-modal-actions button")[1] as HTMLElement).click()), expected: true },
    { how: "the backdrop", act: () => act(() => (scratch.querySelector(".q-modal-backdrop") as HTMLElement).click()), expected: false },
  ])("a confirm answered by $how yields $expected", async ({ act: answer, expected }) => {
    const modal = mountWithModal();
    let result: Promise<boolean> | null = null;
    act(() => {
      result = modal.confirm({ title: "Delete paper", message: "Really?", danger: true });
    });
    expect(buttons()).toEqual(["Cancel", "Delete"]);
    answer();
    await expect(result!).resolves.toBe(expected);
    expect(scratch.querySelector(".q-modal")).toBeNull();
  });

  it("a click inside the dialog does not dismiss it; Escape completes an alert", async () => {
    const modal = mountWithModal();
    let done = false;
    act(() => void modal.alert("Privacy Policy", "Soon.").then(() => (done = true)));
    act(() => (scratch.querySelector(".q-modal-message") as HTMLElement).click());
    await Promise.resolve();
    expect(done).toBe(false);
    expect(buttons()).toEqual(["Got it"]);
    key("Escape");
    await Promise.resolve();
    expect(done).toBe(true);
  });

  it("keeps one dialog at a time: a new one answers the old one with no", async () => {
    const modal = mountWithModal();
    let first: Promise<boolean> | null = null;
    act(() => {
      first = modal.confirm("First?");
    });
    act(() => void modal.alert("Second"));
    await expect(first!).resolves.toBe(false);
    expect(scratch.querySelectorAll(".q-modal")).toHaveLength(1);
    expect(scratch.querySelector(".q-modal-message")?.textContent).toBe("Second");
  });
});

describe("Logo, PenLoader, Footer", () => {
  it("links the logo home by default and renders it unlinked when not clickable", () => {
    act(() => render(<div><Logo /><Logo size={72} clickable={false} /><Logo href="/dashboard" /></div>, scratch));
    const svgs = scratch.querySelectorAll("svg");
    expect(svgs[0].getAttribute("width")).toBe("28");
    expect(svgs[1].getAttribute("width")).toBe("72");
    expect([...scratch.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["/", "/dashboard"]);
    const ids = [...scratch.querySelectorAll("linearGradient")].map((g) => g.id);
    expect(new Set(ids).size).toBe(3);
  });

  it.each([
    { caption: undefined, expected: "Writing..." },
    { caption: "Loading papers...", expected: "Loading papers..." },
  ])("pen loader caption $expected", ({ caption, expected }) => {
    act(() => render(<PenLoader caption={caption} />, scratch));
    expect(scratch.querySelector(".q-pen-caption")?.textContent).toBe(expected);
  });

  it.each([
    { compact: false, links: ["/", "/#features", "/download", "mailto:"], text: ["Currently in private beta.", "Product", "Contact"] },
    { compact: true, links: ["/", "/", "/download", "mailto:"], text: ["· Think it. Say it. It's written.", "Home", "Download", "Contact"] },
  ])("footer compact=$compact", ({ compact, links, text }) => {
    act(() => render(<Footer compact={compact} />, scratch));
    const hrefs = [...scratch.querySelectorAll("a")].map((a) => a.getAttribute("href")!.replace(/^mailto:.*/, "mailto:"));
    expect(hrefs).toEqual(links);
    for (const t of text) expect(scratch.textContent).toContain(t);
    expect(scratch.querySelector("svg")?.getAttribute("width")).toBe(compact ? "16" : "28");
  });
});
