import { useState } from "preact/hooks";
import { Footer } from "../../lib/Footer";
import { Logo } from "../../lib/Logo";
import { browserSignals, detectPlatform, orderCards, type PlatformCard, type PlatformSignals } from "./platforms";
import "./download.css";

const REQUIREMENTS = [
  { name: "macOS", text: "macOS 12 (Monterey) or later. Apple Silicon or Intel." },
  { name: "Windows", text: "Windows 10 (64-bit) or later. 4 GB RAM minimum." },
  { name: "Linux", text: "Ubuntu 20.04+, Fedora 34+, or equivalent. AppImage format." },
  { name: "Web", text: "Chrome, Firefox, Safari, or Edge. No installation required." },
];

/** The download page: one card per platform, the visitor's own recommended and first. */
export function DownloadPage({ signals }: { signals?: PlatformSignals }) {
  const [detected] = useState(() => detectPlatform(signals ?? browserSignals()));
  const cards = orderCards(detected);
  return (
    <div class="dl-page">
      <nav class="dl-bar">
        <a class="dl-brand" href="/">
          <Logo size={28} clickable={false} />
          <span>Quorix</span>
        </a>
        <a class="q-button q-button-primary dl-start" href="/auth">
          Get Started
        </a>
      </nav>
      <main class="dl-main">
        <h1 class="dl-heading">Download Quorix</h1>
        <p class="dl-lead">The desktop app gives you offline access, better voice recognition, and faster performance.</p>
        <p class="dl-version">
          Version 0.1.0 · Also available on <a href="/auth">web</a>
        </p>
        <div class="dl-cards">
          {cards.map((card) => (
            <DownloadCard key={card.id} card={card} recommended={card.id === detected} />
          ))}
        </div>
        <a class="dl-web" href="/editor">
          Use Web Version →
        </a>
        <section class="dl-requirements">
          <h2>System Requirements</h2>
          <dl>
            {REQUIREMENTS.map((req) => (
              <div key={req.name} class="dl-req">
                <dt>{req.name}</dt>
                <dd>{req.text}</dd>
              </div>
            ))}
          </dl>
        </section>
        <p class="dl-prefer">
          Prefer the web version? <a href="/editor">Open Quorix in your browser</a>
        </p>
      </main>
      <Footer compact />
    </div>
  );
}

/** One platform: its download, or "Coming soon" with a notify form that sends nothing. */
function DownloadCard({ card, recommended }: { card: PlatformCard; recommended: boolean }) {
  const [notifyOpen, setNotifyOpen] = useState(false);
  const [email, setEmail] = useState("");
  const [noted, setNoted] = useState(false);
  const submit = (event: Event) => {
    event.preventDefault();
    if (email.includes("@")) setNoted(true);
  };
  return (
    <article class={`dl-card${recommended ? " dl-recommended" : ""}`} data-platform={card.id}>
      {recommended ? <span class="dl-badge">Recommended</span> : null}
      <PlatformIcon id={card.id} />
      <h3>{card.name}</h3>
      <p class="dl-card-version">Version {card.version}</p>
      {card.download ? (
        <>
          <p class="dl-size">
            {card.size} · {card.extension}
          </p>
          <a class="q-button q-button-primary dl-get" href={card.download} download>
            Download {card.extension}
          </a>
        </>
      ) : (
        <>
          <p class="dl-size">Coming soon</p>
          {noted ? (
            <p class="dl-noted">We will notify you when it is ready.</p>
          ) : notifyOpen ? (
            <form class="dl-notify" onSubmit={submit}>
              <input type="email" placeholder="you@university.edu" value={email} onInput={(e) => setEmail(e.currentTarget.value)} aria-label="E-mail address" />
              <button type="submit" class="q-button q-button-primary">
                OK
              </button>
            </form>
          ) : (
            <button type="button" class="q-button q-button-ghost dl-get" onClick={() => setNotifyOpen(true)}>
              Notify Me
            </button>
          )}
        </>
      )}
    </article>
  );
}

function PlatformIcon({ id }: { id: PlatformCard["id"] }) {
  const common = { width: 36, height: 36, viewBox: "0 0 24 24", "aria-hidden": true as const, class: "dl-icon" };
  if (id === "windows") {
    return (
      <svg {...common} fill="currentColor">
        <path d="M3 5.5l7.5-1v7H3zM11.5 4.3L21 3v8.5h-9.5zM3 12.5h7.5v7L3 18.5zM11.5 12.5H21V21l-9.5-1.3z" />
      </svg>
    );
  }
  if (id === "linux") {
    return (
      <svg {...common} fill="none" stroke="currentColor" stroke-width="1.6">
        <ellipse cx="12" cy="14" rx="5.5" ry="7" />
        <circle cx="10" cy="9" r="0.9" fill="currentColor" />
        <circle cx="14" cy="9" r="0.9" fill="currentColor" />
        <path d="M10.5 11.5l1.5 1 1.5-1" stroke-linecap="round" />
      </svg>
    );
  }
  return (
    <svg {...common} fill="currentColor">
      <path d="M16.4 12.6c0-2.4 2-3.5 2-3.6-1.1-1.6-2.8-1.8-3.4-1.8-1.4-.2-2.8.8-3.5.8s-1.8-.8-3-.8C6.900 7.200 5.500 8.100 4.700 9.500c-1.600 2.800-.4 6.900 1.100 9.100.8 1.100 1.700 2.300 2.900 2.300 1.100-.1 1.600-.7 3-.7s1.800.7 3 .7c1.200 0 2-1.100 2.700-2.200.9-1.200 1.200-2.400 1.200-2.500 0 0-2.300-.9-2.300-3.600zM14.200 5.600c.6-.8 1.100-1.800.9-2.800-.9 0-2 .6-2.600 1.400-.6.600-1.100 1.700-.9 2.700 1 .1 2-.5 2.600-1.300z" />
    </svg>
  );
}
