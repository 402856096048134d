import { useEffect, useRef, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import { Footer } from "../lib/Footer";
import { Logo } from "../lib/Logo";
import { navigate } from "../lib/navigate";
import { getAuthConfig, hasToken, login, register } from "../lib/session";
import { SUPPORT_EMAIL } from "../lib/theme";
import { useModal } from "../lib/useModal";
import { pickQuote, type Quote } from "./quotes";
import { takeSignInDestination } from "./redirect";
import { normaliseInviteCode, validateSignIn, type AuthField, type FieldErrors } from "./validate";
import "./auth.css";

/** How long the page takes to fade out before it navigates. */
export const LEAVE_MS = 500;
/** Delay before the quotation fades in. */
export const QUOTE_DELAY_MS = 600;
/** How long a social-login hint stays. */
export const SOCIAL_HINT_MS = 3000;

const SOCIAL = [
  { name: "Google", color: "#4285F4" },
  { name: "GitHub", color: "#333" },
  { name: "ORCID", color: "#A6CE39" },
] as const;

const LEGAL_MESSAGE = "Our Terms of Service and Privacy Policy will be published at launch.";

type Mode = "login" | "register";

/** The sign-in and registration screen. */
export function AuthScreen() {
  const modal = useModal();
  const [mode, setMode] = useState<Mode>("login");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [name, setName] = useState("");
  const [institution, setInstitution] = useState("");
  const [inviteCode, setInviteCode] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [inviteRequired, setInviteRequired] = useState(false);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [attempt, setAttempt] = useState(0);
  const [submitting, setSubmitting] = useState(false);
  const [succeeded, setSucceeded] = useState(false);
  const [formError, setFormError] = useState("");
  const [socialHint, setSocialHint] = useState("");
  const [forgotOpen, setForgotOpen] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [quote] = useState<Quote>(() => pickQuote());
  const [quoteShown, setQuoteShown] = useState(false);
  // A stored token means the form is never used: decided once, before the first paint.
  const [enteredSignedIn] = useState(() => hasToken());
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const hintTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const later = (fn: () => void, ms: number) => {
    timers.current.push(setTimeout(fn, ms));
  };

  const leaveFor = (address: string) => {
    setLeaving(true);
    later(() => navigate(address), LEAVE_MS);
  };

  useEffect(() => {
    let cancelled = false;
    if (enteredSignedIn) {
      leaveFor(takeSignInDestination());
    } else {
      getAuthConfig().then((config) => {
        if (!cancelled) setInviteRequired(config.inviteRequired);
      });
    }
    later(() => setQuoteShown(true), QUOTE_DELAY_MS);
    return () => {
      cancelled = true;
      timers.current.forEach(clearTimeout);
      if (hintTimer.current) clearTimeout(hintTimer.current);
    };
  }, []);

  const switchMode = (next: Mode) => {
    setMode(next);
    setFieldErrors({});
  };

  const onSocial = (provider: string) => {
    setSocialHint(`${provider} login coming soon`);
    if (hintTimer.current) clearTimeout(hintTimer.current);
    hintTimer.current = setTimeout(() => setSocialHint(""), SOCIAL_HINT_MS);
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    if (submitting || leaving) return;
    const errors = validateSignIn({ mode, email, password, name, inviteCode, inviteRequired });
    setFieldErrors(errors);
    setAttempt((n) => n + 1);
    if (Object.keys(errors).length > 0) return;
    setSubmitting(true);
    setFormError("");
    try {
      if (mode === "login") {
        await login(email, password);
        setSucceeded(true);
        leaveFor(takeSignInDestination());
      } else {
        await register({ email, password, name, institution, inviteCode: normaliseInviteCode(inviteCode) });
        setSucceeded(true);
        leaveFor("/onboarding");
      }
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      setFormError(text || "Something went wrong");
    } finally {
      setSubmitting(false);
    }
  };

  const registering = mode === "register";
  const supportLink = <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>;

  return (
    <div class={`auth-page${leaving ? " auth-leaving" : ""}`}>
      <div class="auth-columns">
        <aside class="auth-hero">
          <img
            class="auth-hero-image"
            src="/illustrations/auth-hero.webp"
            alt="Scientific ideas transforming into manuscript pages"
          />
          <div class="auth-hero-content">
            <div class="auth-hero-logo">
              <Logo size={72} clickable={false} />
            </div>
            <h1 class="auth-hero-heading">
              Think it. Say it.
              <br />
              <span class="auth-hero-accent">It's written.</span>
            </h1>
            <p class="auth-hero-line">
              From research ideas to publication-ready manuscripts — powered by AI that understands science.
            </p>
            <figure class={`auth-quote${quoteShown ? " auth-quote-shown" : ""}`}>
              <blockquote>“{quote.text}”</blockquote>
              <figcaption>— {quote.author}</figcaption>
            </figure>
            <p class="auth-proof">
              <strong>2,000+</strong> researchers already onboard
            </p>
          </div>
        </aside>

        <main class="auth-form-column">
          {enteredSignedIn ? null : (
            <div class="auth-card">
              <div class="auth-brand">
                <Logo size={36} />
                <span class="auth-brand-name">Quorix</span>
              </div>

              <div class="auth-tabs" role="tablist">
                <button type="button" role="tab" aria-selected={!registering} class={`auth-tab${registering ? "" : " auth-tab-active"}`} onClick={() => switchMode("login")}>
                  Log In
                </button>
                <button type="button" role="tab" aria-selected={registering} class={`auth-tab${registering ? " auth-tab-active" : ""}`} onClick={() => switchMode("register")}>
                  Sign Up
                </button>
              </div>

              <form class="auth-form" onSubmit={submit} noValidate>
                {registering ? (
                  <Field label="Full Name" field="name" errors={fieldErrors} attempt={attempt}>
                    <input id="auth-name" type="text" autocomplete="name" placeholder="Jane Smith" value={name} onInput={(e) => setName(e.currentTarget.value)} />
                  </Field>
                ) : null}

                <Field label="Email" field="email" errors={fieldErrors} attempt={attempt}>
                  <input id="auth-email" type="email" autocomplete="email" placeholder="jane.smith@university.edu" value={email} onInput={(e) => setEmail(e.currentTarget.value)} />
                </Field>

                <Field label="Password" field="password" errors={fieldErrors} attempt={attempt}>
                  <div class="auth-password">
                    <input
                      id="auth-password"
                      type={showPassword ? "text" : "password"}
                      autocomplete={registering ? "new-password" : "current-password"}
                      placeholder={registering ? "Min 6 characters" : undefined}
                      value={password}
                      onInput={(e) => setPassword(e.currentTarget.value)}
                    />
                    <button type="button" class="auth-show" onClick={() => setShowPassword((s) => !s)}>
                      {showPassword ? "Hide" : "Show"}
                    </button>
                  </div>
                </Field>

                {registering ? null : (
                  <div class="auth-forgot">
                    <button type="button" class="q-link-button" onClick={() => setForgotOpen((o) => !o)}>
                      Forgot password?
                    </button>
                    {forgotOpen ? <p class="auth-note">Email {supportLink} to reset your password</p> : null}
                  </div>
                )}

                {registering ? (
                  <Field label="Institution (optional)" field={null} errors={fieldErrors} attempt={attempt}>
                    <input id="auth-institution" type="text" autocomplete="organization" placeholder="MIT, Stanford, etc." value={institution} onInput={(e) => setInstitution(e.currentTarget.value)} />
                  </Field>
                ) : null}

                {registering && inviteRequired ? (
                  <Field
                    label={
                      <>
                        Invite Code <span class="auth-dim">·</span> Beta
                      </>
                    }
                    field="inviteCode"
                    errors={fieldErrors}
                    attempt={attempt}
                    hint={<>Don't have one? Email {supportLink}</>}
                  >
                    <input
                      id="auth-invite"
                      type="text"
                      class="auth-invite"
                      placeholder="XXXXXXXX"
                      autocomplete="off"
                      autocapitalize="characters"
                      spellcheck={false}
                      value={inviteCode}
                      onInput={(e) => setInviteCode(e.currentTarget.value.toUpperCase())}
                    />
                  </Field>
                ) : null}

                <button type="submit" class="q-button q-button-primary auth-submit" disabled={submitting || leaving}>
                  {succeeded ? (
                    <span class="auth-check" aria-label="Signed in">✓</span>
                  ) : (
                    <>
                      {submitting ? <span class="q-spinner auth-spinner" aria-hidden="true" /> : null}
                      {registering ? "Create Account" : "Log In"}
                    </>
                  )}
                </button>

                {formError ? (
                  <p class="auth-form-error" role="alert">
                    {formError}
                  </p>
                ) : null}
              </form>

              <div class="auth-divider">
                <span>or continue with</span>
              </div>
              <div class="auth-social">
                {SOCIAL.map((provider) => (
                  <button key={provider.name} type="button" class="auth-social-button" onClick={() => onSocial(provider.name)}>
                    <span class="auth-dot" style={{ background: provider.color }} />
                    {provider.name}
                  </button>
                ))}
              </div>
              <p class="auth-social-hint">{socialHint || "Social login coming soon"}</p>

              <p class="auth-switch">
                {registering ? "Already have an account? " : "Don't have an account? "}
                <button type="button" class="q-link-button" onClick={() => switchMode(registering ? "login" : "register")}>
                  {registering ? "Log In" : "Sign Up"}
                </button>
              </p>

              {registering ? (
                <p class="auth-legal">
                  By creating an account, you agree to our{" "}
                  <button type="button" class="q-link-button" onClick={() => modal.alert({ title: "Terms of Service", message: LEGAL_MESSAGE })}>
                    Terms
                  </button>{" "}
                  and{" "}
                  <button type="button" class="q-link-button" onClick={() => modal.alert({ title: "Privacy Policy", message: LEGAL_MESSAGE })}>
                    Privacy Policy
                  </button>
                </p>
              ) : null}
            </div>
          )}
        </main>
      </div>
      <Footer compact />
    </div>
  );
}

/** A labelled form field that turns red, shakes once and shows its error when it has one. */
function Field({
  label,
  field,
  errors,
  attempt,
  hint,
  children,
}: {
  label: ComponentChildren;
  field: AuthField | null;
  errors: FieldErrors;
  attempt: number;
  hint?: ComponentChildren;
  children: ComponentChildren;
}) {
  const error = field ? errors[field] : undefined;
  // Two identical keyframe names, alternated per submit, restart the shake on every failed try.
  const shake = error ? ` auth-field-error auth-shake-${attempt % 2}` : "";
  return (
    <label class={`auth-field${shake}`} data-field={field ?? undefined}>
      <span class="auth-label">{label}</span>
      {children}
      {error ? <span class="auth-error">{error}</span> : hint ? <span class="auth-hint">{hint}</span> : null}
    </label>
  );
}
