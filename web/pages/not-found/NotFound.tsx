import { Logo } from "../../lib/Logo";
import "./not-found.css";

/** The not-found page: a short message and the way home. */
export function NotFound({ message = "This page could not be found." }: { message?: string }) {
  return (
    <main class="nf-page">
      <Logo size={48} />
      <h1 class="nf-heading">
        <span class="nf-code">404</span>
        <span class="nf-rule" aria-hidden="true" />
        <span class="nf-message">{message}</span>
      </h1>
      <a class="q-button q-button-primary nf-home" href="/">
        Back to Quorix
      </a>
    </main>
  );
}
