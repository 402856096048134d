import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChunkText } from "./ChunkText";
import { indexReferences } from "./citations";

const refs = indexReferences([{ id: "r2", num: 2, authors: "", year: 2000, title: "T", journal: "", verified: true }]);

function mount(text: string, revealText?: string) {
  const root = document.createElement("div");
  document.body.append(root);
  const onSave = vi.fn();
  act(() => {
    render(<ChunkText chunkId="c1" text={text} citations={refs} revealText={revealText} onSave={onSave} onSlashPick={vi.fn()} onCitationClick={vi.fn()} />, root);
  });
  const area = root.querySelector<HTMLDivElement>(".ed-text")!;
  const type = (content: string) =>
    act(() => {
      area.textContent = content;
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
  return { root, area, onSave, type, status: () => root.querySelector(".ed-save-status")?.textContent ?? null };
}

describe("ChunkText", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = "";
  });

  it("shows stripped text with marks and saves once, 800 ms after typing pauses", () => {
    const t = mount("**Bold** claim [2]");
    expect(t.area.textContent).toBe("Bold claim [2]");
    t.type("Bold claim!");
    expect(t.status()).toBe("Saving…");
    act(() => void vi.advanceTimersByTime(500));
    t.type("Bold claim!!");
    act(() => void vi.advanceTimersByTime(799));
    expect(t.onSave).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(t.onSave.mock.calls).toEqual([["c1", "Bold claim!!"]]);
    expect(t.status()).toBe("Saved");
    act(() => void vi.advanceTimersByTime(1500));
    expect(t.status()).toBeNull();
  });

  it("drops a pending save when the text is typed back to the saved one", () => {
    const t = mount("Saved text");
    t.type("Saved text a");
    t.type("Saved text");
    act(() => void vi.advanceTimersByTime(2000));
    expect(t.onSave).not.toHaveBeenCalled();
    expect(t.status()).toBeNull();
  });

  it("saves at once on leaving, with resolved number tokens read back as id tokens", () => {
    const t = mount("Water [2] boils");
    act(() => {
      t.area.dispatchEvent(new Event("focus"));
      t.area.append(document.createTextNode("."));
      t.area.dispatchEvent(new Event("input", { bubbles: true }));
      t.area.dispatchEvent(new Event("blur"));
    });
    expect(t.onSave.mock.calls).toEqual([["c1", "Water [[ref:r2]] boils."]]);
    act(() => void vi.advanceTimersByTime(2000));
    expect(t.onSave).toHaveBeenCalledTimes(1);
  });

  it("does not save when the area is left unchanged", () => {
    const t = mount("# Heading\nWater [2] boils *fast*");
    act(() => {
      t.area.dispatchEvent(new Event("focus"));
      t.area.dispatchEvent(new Event("blur"));
    });
    expect(t.onSave).not.toHaveBeenCalled();
  });

  it("shows a reveal's text unstripped with a caret and is not editable meanwhile", () => {
    const t = mount("**Final** text", "**Fin");
    expect(t.area.textContent).toBe("**Fin");
    expect(t.area.querySelector(".ed-caret")).not.toBeNull();
    expect(t.area.getAttribute("contenteditable")).toBe("false");
    expect(t.area.title).toBe("Quorix is writing…");
  });
});
