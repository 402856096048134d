import { beforeEach, describe, expect, it } from "vitest";
import {
  avatarLetter,
  DEFAULT_PREFERENCES,
  formFromRecord,
  readPreferences,
  readUserRecord,
  storeSavedProfile,
  writePreferences,
} from "./account";

class MemoryStore {
  items = new Map<string, string>();
  getItem(key: string) {
    return this.items.has(key) ? (this.items.get(key) as string) : null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
}

const ada = { id: "u1", name: "Ada", email: "ada@lab.edu", institution: "Lab" };
const bob = { id: "u2", name: "Bob", email: "bob@lab.edu", institution: "Uni" };

describe("readUserRecord", () => {
  it.each([
    { name: "nothing stored", own: null, session: null, expected: null },
    { name: "dashboard copy preferred", own: JSON.stringify({ ...ada, name: "Ada L." }), session: JSON.stringify(ada), expected: { ...ada, name: "Ada L." } },
    { name: "sign-in record when no copy", own: null, session: JSON.stringify(ada), expected: ada },
    { name: "unreadable copy falls back", own: "{oops", session: JSON.stringify(ada), expected: ada },
    { name: "unreadable only record", own: null, session: "not json", expected: null },
    { name: "JSON that is not a record", own: "42", session: null, expected: null },
    { name: "copy of another account is ignored", own: JSON.stringify(bob), session: JSON.stringify(ada), expected: ada },
  ])("$name", ({ own, session, expected }) => {
    const store = new MemoryStore();
    if (own !== null) store.setItem("quorix_user", own);
    if (session !== null) store.setItem("user", session);
    expect(readUserRecord(store)).toEqual(expected);
  });
});

describe("readPreferences", () => {
  it.each([
    { name: "absent", stored: null, expected: DEFAULT_PREFERENCES },
    { name: "unreadable", stored: "{", expected: DEFAULT_PREFERENCES },
    { name: "partial record", stored: JSON.stringify({ language: "中文", autoSave: false }),
      expected: { ...DEFAULT_PREFERENCES, language: "中文", autoSave: false } },
    { name: "extra fields kept", stored: JSON.stringify({ theme: "dark" }), expected: { ...DEFAULT_PREFERENCES, theme: "dark" } },
    { name: "wrong kinds keep defaults", stored: JSON.stringify({ voiceFeedback: null, journalStyle: 3 }), expected: DEFAULT_PREFERENCES },
  ])("$name", ({ stored, expected }) => {
    const store = new MemoryStore();
    if (stored !== null) store.setItem("quorix_preferences", stored);
    expect(readPreferences(store)).toEqual(expected);
  });

  it("extra fields survive a write", () => {
    const store = new MemoryStore();
    store.setItem("quorix_preferences", JSON.stringify({ theme: "dark" }));
    writePreferences(store, { ...readPreferences(store), autoSave: false });
    expect(JSON.parse(store.getItem("quorix_preferences") as string)).toEqual({ ...DEFAULT_PREFERENCES, theme: "dark", autoSave: false });
  });
});

describe("storeSavedProfile", () => {
  let store: MemoryStore;
  beforeEach(() => {
    store = new MemoryStore();
  });

  it("does not create the sign-in key when only the dashboard copy exists", () => {
    store.setItem("quorix_user", JSON.stringify(ada));
    const saved = storeSavedProfile(store, ada, { name: "Ada B", email: "ada@lab.edu", institution: "New" });
    expect(saved).toEqual({ ...ada, name: "Ada B", institution: "New" });
    expect(store.getItem("user")).toBeNull();
    expect(JSON.parse(store.getItem("quorix_user") as string)).toEqual(saved);
  });

  it("updates the sign-in key when it holds a value, keeping other fields", () => {
    store.setItem("user", JSON.stringify({ ...ada, role: "admin" }));
    const saved = storeSavedProfile(store, { ...ada, role: "admin" } as typeof ada, { name: "A", email: "e", institution: "" });
    expect(JSON.parse(store.getItem("user") as string)).toEqual({ id: "u1", role: "admin", name: "A", email: "e", institution: "" });
    expect(JSON.parse(store.getItem("quorix_user") as string)).toEqual(saved);
  });
});

describe("formFromRecord and avatarLetter", () => {
  it.each([
    { record: null, form: { name: "", email: "", institution: "" }, letter: "?" },
    { record: { id: "x", name: "ada" } as never, form: { name: "ada", email: "", institution: "" }, letter: "A" },
    { record: { ...ada, name: "  " }, form: { ...formFromRecord(ada), name: "  " }, letter: "?" },
    { record: ada, form: { name: "Ada", email: "ada@lab.edu", institution: "Lab" }, letter: "A" },
  ])("$record.name", ({ record, form, letter }) => {
    expect(formFromRecord(record)).toEqual(form);
    expect(avatarLetter(record?.name)).toBe(letter);
  });
});
