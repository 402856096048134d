import { CLI_REDIRECT_KEY } from "../lib/session";

/**
 * Where `/auth` goes after a sign-in: the stored command-line approval address (removed as it
 * is followed), else the editor. Only addresses on this origin's own paths are followed, so a
 * stray value in storage cannot send a freshly signed-in user to another site.
 */
export function takeSignInDestination(): string {
  const stored = localStorage.getItem(CLI_REDIRECT_KEY);
  if (stored !== null) {
    localStorage.removeItem(CLI_REDIRECT_KEY);
    if (stored.startsWith("/") && !stored.startsWith("//") && !stored.startsWith("/\\")) return stored;
  }
  return "/editor";
}
