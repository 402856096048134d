/** Texts of the run trace viewer. */

export interface TraceToolCall {
  id: string;
  function: { name: string; arguments: string };
}

export interface TraceMessage {
  role: string;
  content: string;
  tool_call_id?: string;
  tool_calls?: TraceToolCall[];
}

export interface TraceTurn {
  turn: number;
  messages: TraceMessage[];
  response: { content?: string; finishReason?: string; toolCalls?: TraceToolCall[] };
  llmDurationMs?: number;
  toolDurations?: Record<string, number>;
  usage?: { promptTokens?: number; completionTokens?: number; totalTokens?: number };
  tools?: { function: { name: string; description?: string; parameters?: unknown } }[];
}

export interface RunTrace {
  instruction: string;
  status: string;
  startedAt: string;
  endedAt?: string;
  turns: TraceTurn[];
}

/** Duration text: empty when missing, <0.1s, 2.4s, 12s. */
export function traceDuration(ms: number | undefined | null): string {
  if (typeof ms !== "number" || Number.isNaN(ms)) return "";
  if (ms < 100) return "<0.1s";
  if (ms < 10000) return `${(ms / 1000).toFixed(1)}s`;
  return `${Math.round(ms / 1000)}s`;
}

/** Token count text: empty when missing, 456, 4.2k, 18k. */
export function traceTokens(n: number | undefined | null): string {
  if (typeof n !== "number" || Number.isNaN(n)) return "";
  if (n < 1000) return String(n);
  if (n < 10000) return `${(n / 1000).toFixed(1)}k`;
  return `${Math.round(n / 1000)}k`;
}

/** Sum of a turn's tool call durations. */
export function toolDurationSum(turn: TraceTurn): number {
  return Object.values(turn.toolDurations ?? {}).reduce((a, b) => a + (typeof b === "number" ? b : 0), 0);
}

/** The timing part of a turn header ("llm 3.1s · tools 0.4s") and its "total" title; null when nothing is known. */
export function turnTiming(turn: TraceTurn): { text: string; title: string } | null {
  const parts: string[] = [];
  const llm = typeof turn.llmDurationMs === "number" ? turn.llmDurationMs : null;
  const tools = toolDurationSum(turn);
  if (llm !== null) parts.push(`llm ${traceDuration(llm)}`);
  if (tools > 0) parts.push(`tools ${traceDuration(tools)}`);
  if (parts.length === 0) return null;
  return { text: parts.join(" · "), title: `total ${traceDuration((llm ?? 0) + tools)}` };
}

/** The token part of a turn header ("12.3k↑ 456↓") and its title; null without counts. */
export function turnTokens(turn: TraceTurn): { text: string; title: string } | null {
  const u = turn.usage;
  if (!u || (typeof u.promptTokens !== "number" && typeof u.completionTokens !== "number")) return null;
  const q = (n: number | undefined) => (typeof n === "number" ? String(n) : "?");
  return {
    text: `${traceTokens(u.promptTokens)}↑ ${traceTokens(u.completionTokens)}↓`,
    title: `prompt ${q(u.promptTokens)} · completion ${q(u.completionTokens)} · total ${q(u.totalTokens)}`,
  };
}

/** Tool call arguments for display: indented JSON when they parse, raw text otherwise. */
export function formatArguments(args: string | undefined | null): string {
  if (typeof args !== "string" || args.trim() === "") return "(no arguments)";
  try {
    return JSON.stringify(JSON.parse(args), null, 2);
  } catch {
    return args;
  }
}

export const MESSAGE_PREVIEW_CHARS = 800;

/** The "{n} chars" count with the platform's thousands separators. */
export function charCount(n: number): string {
  return `${n.toLocaleString()} chars`;
}

export const ROLE_COLORS: Record<string, string> = {
  system: "#8B7355",
  user: "#D4723C",
  assistant: "#5B9A6F",
  tool: "#4A6FA5",
};

/** Colour class of the status pill. */
export function statusTone(status: string): "complete" | "error" | "cancelled" | "other" {
  return status === "complete" || status === "error" || status === "cancelled" ? status : "other";
}
