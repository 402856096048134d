/** The dashboard's stored account data: the user record and the local preferences. */
import type { UserRecord } from "../lib/records";
import { USER_KEY } from "../lib/session";

/** The dashboard's own copy of the user record. */
export const DASHBOARD_USER_KEY = "quorix_user";
/** The local preferences, as JSON text. */
export const PREFERENCES_KEY = "quorix_preferences";

export const LANGUAGES = ["English", "中文", "Auto-detect"] as const;
export const JOURNAL_STYLES = ["Academic Formal", "Academic Moderate", "Technical Report"] as const;

export interface Preferences {
  language: string;
  journalStyle: string;
  autoSave: boolean;
  voiceFeedback: boolean;
  [field: string]: unknown;
}

export const DEFAULT_PREFERENCES: Preferences = {
  language: "English",
  journalStyle: "Academic Formal",
  autoSave: true,
  voiceFeedback: true,
};

/** The storage the dashboard uses; `localStorage` in the page. */
export type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function parseRecord(text: string | null): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/**
 * The user record: the dashboard's copy when present, else the sign-in record. When both exist
 * and name different accounts, the dashboard's copy is left over from an earlier account on this
 * machine, and the sign-in record (the current session's) is the one to show.
 */
export function readUserRecord(store: KeyValueStore): UserRecord | null {
  const own = parseRecord(store.getItem(DASHBOARD_USER_KEY));
  const session = parseRecord(store.getItem(USER_KEY));
  if (own && session && own.id !== undefined && session.id !== undefined && own.id !== session.id) {
    return session as unknown as UserRecord;
  }
  return (own ?? session) as UserRecord | null;
}

/** The stored preferences laid over the defaults field by field; unreadable text gives the defaults. */
export function readPreferences(store: KeyValueStore): Preferences {
  const stored = parseRecord(store.getItem(PREFERENCES_KEY));
  const merged: Preferences = { ...DEFAULT_PREFERENCES };
  if (!stored) return merged;
  for (const [field, value] of Object.entries(stored)) {
    // A known field holding null or the wrong kind of value keeps its default.
    if (field in DEFAULT_PREFERENCES && typeof value !== typeof DEFAULT_PREFERENCES[field]) continue;
    merged[field] = value;
  }
  return merged;
}

export function writePreferences(store: KeyValueStore, preferences: Preferences): void {
  store.setItem(PREFERENCES_KEY, JSON.stringify(preferences));
}

/** The settings form's fields. */
export interface ProfileForm {
  name: string;
  email: string;
  institution: string;
}

export function formFromRecord(record: UserRecord | null): ProfileForm {
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return { name: text(record?.name), email: text(record?.email), institution: text(record?.institution) };
}

/**
 * Stores the record after a successful settings save: always under the dashboard's key, and under
 * the sign-in key only when that key already holds a value. Returns the new record.
 */
export function storeSavedProfile(store: KeyValueStore, old: UserRecord | null, form: ProfileForm): UserRecord {
  const record = { ...(old ?? {}), name: form.name, email: form.email, institution: form.institution } as UserRecord;
  const text = JSON.stringify(record);
  store.setItem(DASHBOARD_USER_KEY, text);
  if (store.getItem(USER_KEY)) store.setItem(USER_KEY, text);
  return record;
}

/** The avatar letter: the name's first letter in upper case, or "?" without a name. */
export function avatarLetter(name: string | undefined | null): string {
  const trimmed = (name ?? "").trim();
  return trimmed ? trimmed.charAt(0).toUpperCase() : "?";
}
