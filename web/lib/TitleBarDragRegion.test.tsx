import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";

// Counts how often the bridge client module is actually loaded.
const bridgeLoads = vi.hoisted(() => ({ count: 0 }));
vi.mock("./bridge", async (importOriginal) => {
  bridgeLoads.count++;
  return importOriginal();
});

let scratch: HTMLElement;
beforeEach(() => {
  vi.resetModules();
  bridgeLoads.count = 0;
  scratch = document.createElement("div");
  document.body.appendChild(scratch);
});
afterEach(() => {
  render(null, scratch);
  scratch.remove();
  delete window.__QUORIX_HOST__;
});

async function mountRegion() {
  const { TitleBarDragRegion } = await import("./TitleBarDragRegion");
  act(() => render(<TitleBarDragRegion />, scratch));
}

function press(target: Element, clientY: number, button = 0): MouseEvent {
  const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, clientY, button });
  target.dispatchEvent(event);
  return event;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("TitleBarDragRegion in a plain browser", () => {
  it("installs nothing and never loads the bridge client", async () => {
    await mountRegion();
    expect(scratch.innerHTML).toBe("");
    const event = press(document.body, 10);
    await settle();
    expect(event.defaultPrevented).toBe(false);
    expect(bridgeLoads.count).toBe(0);
  });
});

describe("TitleBarDragRegion inside the host", () => {
  function installHost() {
    const invoke = vi.fn(async () => null);
    window.__QUORIX_HOST__ = { invoke };
    return invoke;
  }

  it("asks the host to drag on a press in the top strip", async () => {
    const invoke = installHost();
    await mountRegion();
    const event = press(document.body, 44);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(1));
    expect(event.defaultPrevented).toBe(true);
    expect(invoke).toHaveBeenCalledWith("window_start_dragging", {});
    expect(bridgeLoads.count).toBe(1);
  });

  it("leaves presses below the strip, on controls and with other buttons alone", async () => {
    const invoke = installHost();
    await mountRegion();
    const link = document.createElement("a");
    link.href = "/";
    document.body.appendChild(link);
    const events = [press(document.body, 45), press(document.body, 5, 1), press(link, 5)];
    await settle();
    expect(events.map((e) => e.defaultPrevented)).toEqual([false, false, false]);
    expect(invoke).not.toHaveBeenCalled();
    link.remove();
  });

  it("removes its listener with the page frame", async () => {
    const invoke = installHost();
    await mountRegion();
    act(() => render(null, scratch));
    const event = press(document.body, 10);
    await settle();
    expect(event.defaultPrevented).toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("logs a refused drag instead of throwing", async () => {
    const invoke = installHost();
    invoke.mockRejectedValueOnce(new Error("No mouse button press to drag from"));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountRegion();
    press(document.body, 1);
    await vi.waitFor(() => expect(logged).toHaveBeenCalled());
    expect(String(logged.mock.calls[0])).toContain("No mouse button press to drag from");
    logged.mockRestore();
  });
});
