import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { FocusRing } from "./FocusRing";

let root: HTMLElement;
beforeEach(() => {
  // The test document has no layout to observe; the ring then measures at once.
  vi.stubGlobal("ResizeObserver", undefined);
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
  vi.unstubAllGlobals();
});

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

it("finds a section that is drawn only after the focus arrived, and leaves when the focus moves on", async () => {
  const elements = new Map<string, HTMLElement>();
  const lookup = (id: string) => elements.get(id);
  act(() => render(<FocusRing sectionId="s1" element={lookup} />, root));
  expect(root.querySelector("[data-testid=focus-ring]")).toBeNull();

  const section = document.createElement("section");
  document.body.appendChild(section);
  elements.set("s1", section);
  await act(nextFrame);
  await act(nextFrame);
  expect(root.querySelector("[data-testid=focus-ring]")).not.toBeNull();

  act(() => render(<FocusRing sectionId="s2" element={lookup} />, root));
  expect(root.querySelector("[data-testid=focus-ring]")).toBeNull();
  section.remove();
});
