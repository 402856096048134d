import type { HistoryTurn, TodoSnapshot } from "./types";

export type ConversationItem =
  | { kind: "turn"; turn: HistoryTurn; index: number }
  | { kind: "plan"; snapshot: TodoSnapshot; index: number };

/** History turns and plan snapshots in one list by `at` as plain text; ties put turns first. */
export function conversationItems(history: readonly HistoryTurn[], snapshots: readonly TodoSnapshot[]): ConversationItem[] {
  const items: ConversationItem[] = [
    ...history.map((turn, index): ConversationItem => ({ kind: "turn", turn, index })),
    ...snapshots.map((snapshot, index): ConversationItem => ({ kind: "plan", snapshot, index })),
  ];
  const at = (i: ConversationItem) => (i.kind === "turn" ? i.turn.at : i.snapshot.at) ?? "";
  // Array.prototype.sort is stable, so equal texts keep turns-then-plans list order.
  return items.sort((a, b) => (at(a) < at(b) ? -1 : at(a) > at(b) ? 1 : 0));
}

export type StopKind = "turnLimit" | "cancelled" | "error";

/** Classifies a bracketed assistant turn; null for anything that is not a stop notice. */
export function stopNoticeKind(turn: HistoryTurn): StopKind | null {
  if (turn.role !== "assistant") return null;
  const c = turn.content;
  if (!(c.startsWith("[") && c.endsWith("]")) || c.length < 2) return null;
  const inner = c.slice(1, -1).toLowerCase();
  if (inner.startsWith("stopped")) return "turnLimit";
  if (inner.startsWith("cancelled")) return "cancelled";
  if (inner.startsWith("error")) return "error";
  return null;
}

export const STOP_NOTICES: Record<StopKind, { color: string; label: string; explanation: string; action: string }> = {
  turnLimit: {
    color: "#C4940A",
    label: "Reached the step limit",
    explanation: "Quorix ran out of steps before finishing. The work done so far is kept — continue from the current paper state.",
    action: "Continue",
  },
  cancelled: {
    color: "#8B7355",
    label: "Stopped by you",
    explanation: "You stopped Quorix mid-task. Any completed edits are kept. Resume from the current state?",
    action: "Resume",
  },
  error: {
    color: "#C4563C",
    label: "Run failed",
    explanation: "Something went wrong mid-run. Any completed edits are kept. Retry from the current state?",
    action: "Retry",
  },
};

/** Instruction of a resumed run, by the kind of early end. */
export const RESUME_INSTRUCTIONS: Record<StopKind, string> = {
  turnLimit:
    "Continue where you left off. You previously ran out of steps mid-task. Re-read the current outline (chunk_read with no args) to see what already landed, then pick up from there.",
  cancelled:
    "The previous run was stopped mid-task. Resume based on the current paper state — start by re-reading the outline to see what already landed.",
  error:
    "The previous run errored mid-task. Retry from the current paper state — start by re-reading the outline to see what already landed.",
};

/** The live reply text kept from `deltaBus`: a new turn key starts over, the same key appends. */
export function appendDelta(live: { key: string | null; text: string }, turnId: string, piece: string) {
  return live.key === turnId ? { key: turnId, text: live.text + piece } : { key: turnId, text: piece };
}

/** The message a composer send produces: bracket line of uploaded names, then the text. */
export function composeInstruction(text: string, names: readonly string[]): string {
  const trimmed = text.trim();
  if (names.length === 0) return trimmed;
  const bracket = `[Uploaded files: ${names.join(", ")}]`;
  return trimmed ? `${bracket}\n${trimmed}` : bracket;
}
