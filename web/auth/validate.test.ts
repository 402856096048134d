import { describe, expect, it } from "vitest";
import { normaliseInviteCode, validateSignIn, type SignInForm } from "./validate";

const base: SignInForm = { mode: "login", email: "ada@lab.edu", password: "secret", name: "", inviteCode: "", inviteRequired: false };

describe("validateSignIn", () => {
  it.each([
    { name: "valid login", form: {}, errors: {} },
    { name: "e-mail with @ anywhere passes", form: { email: "@" }, errors: {} },
    { name: "e-mail with @ at the end passes", form: { email: "x y@" }, errors: {} },
    { name: "e-mail without @ fails", form: { email: "ada.lab.edu" }, errors: { email: "Please enter a valid email" } },
    { name: "empty e-mail fails", form: { email: "" }, errors: { email: "Please enter a valid email" } },
    { name: "5-character password fails", form: { password: "12345" }, errors: { password: "Password must be at least 6 characters" } },
    { name: "6-character password passes", form: { password: "123456" }, errors: {} },
    { name: "6 blanks pass as typed", form: { password: "      " }, errors: {} },
    { name: "login ignores name and invite", form: { inviteRequired: true }, errors: {} },
    { name: "register needs a name", form: { mode: "register" as const, name: "   " }, errors: { name: "Name is required" } },
    { name: "register without invite requirement", form: { mode: "register" as const, name: "Ada" }, errors: {} },
    { name: "register needs an invite code when required", form: { mode: "register" as const, name: "Ada", inviteRequired: true, inviteCode: "  " },
      errors: { inviteCode: "Invite code is required during beta" } },
    { name: "all errors at once", form: { mode: "register" as const, email: "x", password: "1", inviteRequired: true },
      errors: { email: "Please enter a valid email", password: "Password must be at least 6 characters", name: "Name is required",
        inviteCode: "Invite code is required during beta" } },
  ])("$name", ({ form, errors }) => {
    expect(validateSignIn({ ...base, ...form })).toEqual(errors);
  });
});

describe("normaliseInviteCode", () => {
  it.each([
    { typed: "  beta-2026 ", sent: "BETA-2026" },
    { typed: "   ", sent: "" },
    { typed: "AbC", sent: "ABC" },
  ])("$typed becomes $sent", ({ typed, sent }) => {
    expect(normaliseInviteCode(typed)).toBe(sent);
  });
});
