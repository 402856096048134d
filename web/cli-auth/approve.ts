import { API_BASE, readToken } from "../lib/api";

/** Phases of the approval screen. */
export type CliPhase = "checking" | "no-code" | "need-login" | "ready" | "approving" | "done" | "error";

/** The phase on entry: no code, a code without a token, or a code ready to approve. */
export function entryPhase(code: string, signedIn: boolean): CliPhase {
  if (!code) return "no-code";
  return signedIn ? "ready" : "need-login";
}

/** The address `/auth` returns to after signing in for this code. */
export function cliRedirectAddress(code: string): string {
  // The code comes back through the query, so it is encoded to survive "&", "#" or "+" intact.
  return `/cli-auth?code=${encodeURIComponent(code)}`;
}

/** The code from the page's query, decoded; empty when absent. */
export function codeFromQuery(search: string): string {
  return new URLSearchParams(search).get("code") ?? "";
}

/** Tells the service to grant the terminal access; fails with the service's `error` or "Approval failed". */
export async function approveCliCode(code: string): Promise<void> {
  const token = readToken();
  const response = await fetch(`${API_BASE}/auth/cli/approve`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token ?? ""}`, "Content-Type": "application/json" },
    body: JSON.stringify({ code }),
  });
  if (response.status >= 200 && response.status <= 299) return;
  let answer: unknown = {};
  try {
    answer = JSON.parse(await response.text());
  } catch {
    answer = {};
  }
  const error = answer !== null && typeof answer === "object" ? (answer as Record<string, unknown>).error : undefined;
  throw new Error(typeof error === "string" && error ? error : "Approval failed");
}
