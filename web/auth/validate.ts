/** The sign-in form's field checks, all collected at once. */

/** Fields that can carry an error on the sign-in form. */
export type AuthField = "email" | "password" | "name" | "inviteCode";

/** Field errors of one submit; an empty record means the form may be sent. */
export type FieldErrors = Partial<Record<AuthField, string>>;

/** What the checks look at. */
export interface SignInForm {
  mode: "login" | "register";
  email: string;
  password: string;
  name: string;
  inviteCode: string;
  inviteRequired: boolean;
}

/** Every field error of the form, keyed by field. */
export function validateSignIn(form: SignInForm): FieldErrors {
  const errors: FieldErrors = {};
  if (!form.email.includes("@")) errors.email = "Please enter a valid email";
  if (form.password.length < 6) errors.password = "Password must be at least 6 characters";
  if (form.mode === "register") {
    if (form.name.trim() === "") errors.name = "Name is required";
    if (form.inviteRequired && form.inviteCode.trim() === "") errors.inviteCode = "Invite code is required during beta";
  }
  return errors;
}

/** The invite code as sent: trimmed and upper-cased; empty means "leave it out". */
export function normaliseInviteCode(code: string): string {
  return code.trim().toUpperCase();
}
