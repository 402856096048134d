/**
 * The stored session: the bearer token and the user record in persistent storage, and the three
 * sign-in calls. These build their requests directly and never send the authorization header.
 */
import { API_BASE, TOKEN_KEY } from "./api";
import type { UserRecord } from "./records";

export { TOKEN_KEY };
/** Storage key of the signed-in user's record, kept as JSON text. */
export const USER_KEY = "user";
/** Storage key of the address `/auth` returns to after signing in for a command-line approval. */
export const CLI_REDIRECT_KEY = "cli-auth-redirect";

/** The service's answer to a successful sign-in or registration. */
export interface SessionAnswer {
  token: string;
  user: UserRecord;
  [field: string]: unknown;
}

/** What `register` sends; empty `institution` and `inviteCode` are left out of the request. */
export interface Registration {
  email: string;
  password: string;
  name: string;
  institution?: string;
  inviteCode?: string;
}

/** Answer of `getAuthConfig`. */
export interface AuthConfig {
  inviteRequired: boolean;
  [field: string]: unknown;
}

/** True when a session token is stored. */
export function hasToken(): boolean {
  return !!localStorage.getItem(TOKEN_KEY);
}

/** The stored user record, or null when none (or an unreadable one) is stored. */
export function storedUser(): UserRecord | null {
  const text = localStorage.getItem(USER_KEY);
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" ? (value as UserRecord) : null;
  } catch {
    return null;
  }
}

async function signIn(path: string, body: Record<string, string>): Promise<SessionAnswer> {
  const response = await fetch(API_BASE + path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  // A non-JSON answer fails here with the parser's own error text.
  const answer: unknown = JSON.parse(await response.text());
  const record = answer !== null && typeof answer === "object" ? (answer as Record<string, unknown>) : {};
  if (response.status < 200 || response.status > 299) {
    throw new Error(typeof record.error === "string" ? record.error : "");
  }
  // A success without a token would store "undefined" and look signed in; refuse it instead.
  if (typeof record.token !== "string" || record.token === "") throw new Error("");
  localStorage.setItem(TOKEN_KEY, record.token);
  localStorage.setItem(USER_KEY, JSON.stringify(record.user ?? null));
  return record as SessionAnswer;
}

/** Signs in with e-mail and password; stores the token and user record on success. */
export function login(email: string, password: string): Promise<SessionAnswer> {
  return signIn("/auth/login", { email, password });
}

/** Creates an account; stores the token and user record on success. */
export function register(record: Registration): Promise<SessionAnswer> {
  const body: Record<string, string> = { email: record.email, password: record.password, name: record.name };
  if (record.institution) body.institution = record.institution;
  if (record.inviteCode) body.inviteCode = record.inviteCode;
  return signIn("/auth/register", body);
}

/** Whether registration needs an invite code; any failure reads as "not required". */
export async function getAuthConfig(): Promise<AuthConfig> {
  try {
    const response = await fetch(`${API_BASE}/auth/config`);
    if (response.status < 200 || response.status > 299) return { inviteRequired: false };
    const answer: unknown = JSON.parse(await response.text());
    if (answer === null || typeof answer !== "object") return { inviteRequired: false };
    const config = answer as Record<string, unknown>;
    return { ...config, inviteRequired: config.inviteRequired === true };
  } catch {
    return { inviteRequired: false };
  }
}

/** Ends the session: removes the token and the user record and nothing else. */
export function logout(): void {
  localStorage.removeItem(TOKEN_KEY);
  localStorage.removeItem(USER_KEY);
}
