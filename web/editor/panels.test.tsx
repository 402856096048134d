import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { GridOverlay, type GridOverlayProps } from "./GridOverlay";
import { InsertionPoint } from "./InsertionPoint";
import { OutlineGroup } from "./OutlineGroup";
import type { OutlineItem } from "./outline";

function mount(node: preact.ComponentChild) {
  const root = document.createElement("div");
  document.body.append(root);
  act(() => render(node, root));
  return root;
}

const click = (el: Element | null) => act(() => void (el as HTMLElement).click());
const key = (k: string) => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: k })));

afterEach(() => {
  document.body.innerHTML = "";
});

describe("InsertionPoint", () => {
  it("offers structure and content items and inserts at its own position", () => {
    const onInsert = vi.fn();
    const root = mount(<InsertionPoint position={3} onInsert={onInsert} />);
    expect(root.querySelector(".ed-insert-menu")).toBeNull();
    click(root.querySelector('[title="Insert here"]'));
    expect([...root.querySelectorAll(".ed-menu-heading")].map((h) => h.textContent)).toEqual(["Structure", "Content"]);
    expect([...root.querySelectorAll(".ed-menu-item")].map((b) => b.textContent)).toEqual(["SectionH1", "SubsectionH2", "Figure", "Table", "Equation"]);
    click(root.querySelectorAll(".ed-menu-item")[1]!);
    expect(onInsert).toHaveBeenCalledWith(3, "subsection");
    expect(root.querySelector(".ed-insert-menu")).toBeNull();
  });

  it("closes its menu on a click outside", () => {
    const root = mount(<InsertionPoint position={0} onInsert={vi.fn()} />);
    click(root.querySelector('[title="Insert here"]'));
    act(() => void document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(root.querySelector(".ed-insert-menu")).toBeNull();
  });
});

describe("OutlineGroup", () => {
  it.each([
    ["open with items", false, 2, "child"],
    ["open and empty", false, 0, "empty"],
    ["folded", true, 2, ""],
  ])("%s", (_name, collapsed, count, body) => {
    const root = mount(
      <OutlineGroup title="References" count={count} collapsed={collapsed} onToggle={() => {}}>
        <span>child</span>
      </OutlineGroup>,
    );
    expect(root.querySelector(".ed-outline-count")!.textContent).toBe(String(count));
    const head = root.querySelector(".ed-outline-head")!;
    expect(root.querySelector(".ed-outline-group")!.textContent).toBe(head.textContent + body);
  });
});

describe("GridOverlay", () => {
  const refs: OutlineItem[] = [{ id: "ref-r1", name: "[1] Foams", kind: "ref", level: 1, refId: "r1", meta: "2020" }];
  function grid(over: Partial<GridOverlayProps> = {}) {
    const props: GridOverlayProps = {
      tab: "references",
      files: [],
      references: refs,
      detail: null,
      search: "",
      sortKey: "Name",
      selected: new Set(),
      onTab: vi.fn(),
      onDetail: vi.fn(),
      onSearch: vi.fn(),
      onSort: vi.fn(),
      onClose: vi.fn(),
      ...over,
    };
    return { root: mount(<GridOverlay {...props} />), props };
  }

  it("Escape closes the detail pane first, and the grid when none is open", () => {
    const withDetail = grid({ detail: "ref-r1" });
    expect(withDetail.root.querySelector(".ed-grid-detail strong")!.textContent).toBe("Reference details");
    key("Escape");
    expect(withDetail.props.onDetail).toHaveBeenCalledWith(null);
    expect(withDetail.props.onClose).not.toHaveBeenCalled();
    document.body.innerHTML = "";
    act(() => render(null, withDetail.root));
    const plain = grid();
    key("Escape");
    expect(plain.props.onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["references", "ref-gone", "Reference not found"],
    ["files", "file-gone", "Item not found"],
  ] as const)("says when the %s detail's item has gone", (tab, detail, text) => {
    const { root } = grid({ tab, detail });
    expect(root.querySelector(".ed-grid-detail .ed-grid-empty")!.textContent).toBe(text);
  });

  it("uses the tab's search placeholder and opens a card's detail", () => {
    const { root, props } = grid();
    expect(root.querySelector<HTMLInputElement>(".ed-search")!.placeholder).toBe("Search references…");
    click(root.querySelector(".ed-grid-item"));
    expect(props.onDetail).toHaveBeenCalledWith("ref-r1");
  });
});
