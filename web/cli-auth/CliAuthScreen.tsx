import { useEffect, useState } from "preact/hooks";
import { Logo } from "../lib/Logo";
import { navigate } from "../lib/navigate";
import { CLI_REDIRECT_KEY, hasToken } from "../lib/session";
import { approveCliCode, cliRedirectAddress, codeFromQuery, entryPhase, type CliPhase } from "./approve";
import "./cli-auth.css";

/** The approval screen a command-line client opens with its sign-in code. */
export function CliAuthScreen({ search = window.location.search }: { search?: string }) {
  const code = codeFromQuery(search);
  const [phase, setPhase] = useState<CliPhase>("checking");
  const [error, setError] = useState("");

  useEffect(() => {
    setPhase(entryPhase(code, hasToken()));
  }, [code]);

  const logIn = () => {
    localStorage.setItem(CLI_REDIRECT_KEY, cliRedirectAddress(code));
    navigate("/auth");
  };

  const authorize = async () => {
    if (!hasToken()) {
      setPhase("need-login");
      return;
    }
    setPhase("approving");
    try {
      await approveCliCode(code);
      setPhase("done");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setPhase("error");
    }
  };

  return (
    <main class="cli-page">
      <div class="cli-brand">
        <Logo size={36} />
        <span class="cli-brand-name">Quorix</span>
      </div>
      <section class="cli-card" data-phase={phase}>
        {phase === "checking" || phase === "approving" ? (
          <div class="cli-busy">
            <span class="q-spinner cli-spinner" aria-hidden="true" />
            {phase === "approving" ? <p>Authorizing...</p> : null}
          </div>
        ) : null}

        {phase === "no-code" ? (
          <>
            <div class="cli-symbol">?</div>
            <h1>Missing authorization code</h1>
            <p>
              This page should be opened from the Quorix CLI.
              <br />
              Run <code>quorix login</code> in your terminal.
            </p>
          </>
        ) : null}

        {phase === "need-login" ? (
          <>
            <PersonIcon />
            <h1>Log in to authorize CLI</h1>
            <p>Your terminal is requesting access. Please log in first.</p>
            <CodeBox code={code} />
            <button type="button" class="q-button q-button-primary cli-action" onClick={logIn}>
              Log in
            </button>
          </>
        ) : null}

        {phase === "ready" ? (
          <>
            <MonitorIcon />
            <h1>Authorize Quorix CLI</h1>
            <p>Your terminal is requesting access to your Quorix account.</p>
            <CodeBox code={code} />
            <p class="cli-small">Make sure this code matches what your terminal shows.</p>
            <button type="button" class="q-button q-button-primary cli-action" onClick={authorize}>
              Authorize
            </button>
          </>
        ) : null}

        {phase === "done" ? (
          <>
            <div class="cli-check" aria-hidden="true">
              ✓
            </div>
            <h1>CLI authorized!</h1>
            <p>You can close this page. Your terminal is now logged in.</p>
          </>
        ) : null}

        {phase === "error" ? (
          <>
            <div class="cli-symbol">!</div>
            <h1>Authorization failed</h1>
            <p class="cli-error" role="alert">
              {error}
            </p>
            <button type="button" class="q-link-button" onClick={() => setPhase("ready")}>
              Try again
            </button>
          </>
        ) : null}
      </section>
    </main>
  );
}

/** The terminal-like box that shows the code. */
function CodeBox({ code }: { code: string }) {
  return (
    <div class="cli-code-box">
      Code: <strong class="cli-code">{code}</strong>
    </div>
  );
}

function PersonIcon() {
  return (
    <svg class="cli-icon" width="44" height="44" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" aria-hidden="true">
      <circle cx="12" cy="8" r="4" />
      <path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7" stroke-linecap="round" />
    </svg>
  );
}

function MonitorIcon() {
  return (
    <svg class="cli-icon" width="44" height="44" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.6" aria-hidden="true">
      <rect x="2.5" y="4" width="19" height="13" rx="2" />
      <path d="M8 21h8M12 17v4M6.5 9l2.5 2-2.5 2M11 13h4" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}
