import { Logo } from "./Logo";
import { SUPPORT_EMAIL } from "./theme";
import "./shared.css";

const TAGLINE = "Think it. Say it. It's written.";

/** The page footer: full (dashboard, landing) or compact (sign-in, download, editor). */
export function Footer({ compact = false }: { compact?: boolean }) {
  if (compact) {
    return (
      <footer class="q-footer q-footer-compact">
        <div class="q-footer-compact-brand">
          <Logo size={16} />
          <span class="q-footer-name">Quorix</span>
          <span class="q-footer-dim">· {TAGLINE}</span>
        </div>
        <nav class="q-footer-compact-links">
          <a href="/">Home</a>
          <a href="/download">Download</a>
          <a href={`mailto:${SUPPORT_EMAIL}`}>Contact</a>
        </nav>
      </footer>
    );
  }
  return (
    <footer class="q-footer q-footer-full">
      <div class="q-footer-brand">
        <div class="q-footer-brand-row">
          <Logo size={28} />
          <span class="q-footer-name">Quorix</span>
        </div>
        <p class="q-footer-tagline">{TAGLINE}</p>
        <p class="q-footer-dim">Currently in private beta.</p>
      </div>
      <div class="q-footer-columns">
        <div class="q-footer-column">
          <h4>Product</h4>
          <a href="/#features">Features</a>
          <a href="/download">Download</a>
        </div>
        <div class="q-footer-column">
          <h4>Contact</h4>
          <a href={`mailto:${SUPPORT_EMAIL}`}>{SUPPORT_EMAIL}</a>
        </div>
      </div>
    </footer>
  );
}
