import { describe, expect, it, vi } from "vitest";
import { dispatchDocumentEvent } from "./documentEvents";
import type { AgentEvent, DocumentChangeHandlers } from "./types";

describe("table B: document events call their handler", () => {
  const section = { id: "s1", num: "2", title: "Intro", content: "x", afterSectionId: "s0" };
  it.each<[AgentEvent, keyof DocumentChangeHandlers, unknown[]]>([
    [{ type: "section.add", section }, "onSectionAdd", [section]],
    [{ type: "section.edit", sectionId: "s1", newContent: "c", newTitle: "t", updatedAt: "u" }, "onSectionEdit", ["s1", "c", "t", "u"]],
    [{ type: "section.edit", sectionId: "s1" }, "onSectionEdit", ["s1", undefined, undefined, undefined]],
    [{ type: "section.remove", sectionId: "s1" }, "onSectionRemove", ["s1"]],
    [{ type: "reference.add", reference: { id: "r", num: 1 } }, "onReferenceAdd", [{ id: "r", num: 1 }]],
    [{ type: "reference.renumber", assignments: [{ id: "r", num: 2 }] }, "onReferenceRenumber", [[{ id: "r", num: 2 }]]],
    [{ type: "figure.insert", figure: { id: "f", caption: "c", afterSectionId: "s" } }, "onFigureInsert", [{ id: "f", caption: "c", afterSectionId: "s" }]],
    [{ type: "block.insert", block: { id: "b", sectionId: "s" } }, "onBlockInsert", [{ id: "b", sectionId: "s" }]],
    [{ type: "block.edit", blockId: "b", data: { rows: [] }, updatedAt: "u" }, "onBlockEdit", ["b", undefined, { rows: [] }, "u"]],
    [{ type: "block.remove", blockId: "b" }, "onBlockRemove", ["b"]],
    [{ type: "file.changed", change: "write", path: "a.csv" }, "onFileChanged", ["write", "a.csv"]],
    [{ type: "paper.metadata", fields: { title: "" }, setupComplete: true }, "onPaperMetadata", [{ title: "" }, true]],
    [{ type: "ref_fetch.start", refId: "r", refTitle: "T" }, "onRefFetchStart", ["r", "T"]],
    [{ type: "ref_fetch.done", refId: "r", source: "s2", tldrPreview: "tl", keyClaimCount: 3 }, "onRefFetchDone", ["r", "s2", "tl", 3]],
    [{ type: "ref_fetch.failed", refId: "r", error: "404" }, "onRefFetchFailed", ["r", "404"]],
  ])("%j → %s", (event, name, args) => {
    const spy = vi.fn();
    expect(dispatchDocumentEvent(event, { [name]: spy })).toBe(true);
    expect(spy).toHaveBeenCalledWith(...args);
  });

  it.each<AgentEvent>([
    { type: "section.add", section: { id: "s" } },
    { type: "run.start" },
    { type: "section.add" },
  ])("%j with no matching handler calls nothing", (event) => {
    const other = vi.fn();
    expect(dispatchDocumentEvent(event, { onBlockRemove: other })).toBe(false);
    expect(other).not.toHaveBeenCalled();
  });
});
