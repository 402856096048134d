import { describe, expect, it } from "vitest";
import { appendDelta, composeInstruction, conversationItems, stopNoticeKind } from "./conversation";
import { applyMention, mentionAtCaret, mentionCandidates, toggleChoice } from "./mentions";
import type { HistoryTurn, TodoSnapshot } from "./types";

const u = (at: string, content = at): HistoryTurn => ({ role: "user", content, at });
const a = (content: string, at = "2026-01-01T00:00:00Z"): HistoryTurn => ({ role: "assistant", content, at });
const plan = (at: string): TodoSnapshot => ({ at, todos: [] });

describe("conversation ordering", () => {
  const label = (items: ReturnType<typeof conversationItems>) =>
    items.map((i) => (i.kind === "turn" ? `turn:${i.turn.content}` : `plan:${i.snapshot.at}`));

  it.each([
    {
      name: "a plan between two turns sits between them",
      history: [u("2026-01-01T10:00:00Z", "A"), u("2026-01-01T10:05:00Z", "B")],
      plans: [plan("2026-01-01T10:02:00Z")],
      want: ["turn:A", "plan:2026-01-01T10:02:00Z", "turn:B"],
    },
    {
      name: "a plan with the same at as a turn comes after it",
      history: [u("2026-01-01T10:00:00Z", "A"), u("2026-01-01T10:00:00Z", "B")],
      plans: [plan("2026-01-01T10:00:00Z")],
      want: ["turn:A", "turn:B", "plan:2026-01-01T10:00:00Z"],
    },
    {
      name: "ordering is by plain text, not parsed time",
      history: [u("2026-01-01T10:00:00Z", "Z"), u("2026-01-01T09:00:00", "noZone")],
      plans: [],
      want: ["turn:noZone", "turn:Z"],
    },
  ])("$name", ({ history, plans, want }) => {
    expect(label(conversationItems(history, plans))).toEqual(want);
  });
});

describe("stop notices", () => {
  it.each([
    [a("[stopped: reached step limit]"), "turnLimit"],
    [a("[Cancelled by user before completing]"), "cancelled"],
    [a("[error: boom]"), "error"],
    [a("[note]"), null],
    [a("[error: but no close"), null],
    [a("A reply [error]"), null],
    [a("[]"), null],
    [u("x", "[error: user typed]"), null],
  ])("%j → %s", (turn, kind) => expect(stopNoticeKind(turn)).toBe(kind));
});

describe("live reply text", () => {
  it("appends pieces of one turn and starts over on a new key", () => {
    let live = { key: null as string | null, text: "" };
    live = appendDelta(live, "t1", "Hel");
    live = appendDelta(live, "t1", "lo");
    expect(live).toEqual({ key: "t1", text: "Hello" });
    live = appendDelta(live, "t2", "New");
    expect(live).toEqual({ key: "t2", text: "New" });
  });
});

describe("composer instruction", () => {
  it.each([
    ["  hi  ", [], "hi"],
    ["", ["a.pdf", "b.csv"], "[Uploaded files: a.pdf, b.csv]"],
    [" plot it ", ["a.pdf"], "[Uploaded files: a.pdf]\nplot it"],
    ["   ", [], ""],
  ])("%j with %j → %j", (text, names, out) => expect(composeInstruction(text, names)).toBe(out));
});

describe("mentions", () => {
  it.each([
    ["@dat", 4, { at: 0, query: "dat" }],
    ["see @dat", 8, { at: 4, query: "dat" }],
    ["see\n@", 5, { at: 4, query: "" }],
    ["word@dat", 8, null],
    ["see @dat more", 13, null],
    ["see @dat more", 8, { at: 4, query: "dat" }],
    ["plain", 5, null],
  ])("%j caret %d → %j", (text, caret, m) => expect(mentionAtCaret(text, caret)).toEqual(m));

  const files = [{ name: "data.csv" }, { name: "Data2.xlsx" }, { name: "notes.md" }];
  it("lists files containing the query ignoring case, at most eight", () => {
    expect(mentionCandidates(files, "dat").map((f) => f.name)).toEqual(["data.csv", "Data2.xlsx"]);
    expect(mentionCandidates(files, "")).toHaveLength(3);
    const many = Array.from({ length: 12 }, (_, i) => ({ name: `f${i}` }));
    expect(mentionCandidates(many, "f")).toHaveLength(8);
  });

  it("picking replaces @query with @name and a space and moves the caret after it", () => {
    const text = "plot @dat now";
    const m = mentionAtCaret(text, 9)!;
    expect(applyMention(text, 9, m, "data.csv")).toEqual({ text: "plot @data.csv  now", caret: 15 });
  });

  it("multiple choice keeps the order of last switching on", () => {
    let chosen: string[] = [];
    for (const id of ["c", "a", "b", "b"]) chosen = toggleChoice(chosen, id);
    expect(chosen).toEqual(["c", "a"]);
    chosen = toggleChoice(toggleChoice(chosen, "c"), "c");
    expect(chosen).toEqual(["a", "c"]);
  });
});
