import { useState } from "preact/hooks";
import { Footer } from "../../lib/Footer";
import { Logo } from "../../lib/Logo";
import { hasToken } from "../../lib/session";
import { Faq } from "./Faq";
import { Headline } from "./Headline";
import { InstallBox } from "./InstallBox";
import { TerminalReplay } from "./TerminalReplay";
import { useReveal } from "./useReveal";
import "./landing.css";

const BELIEFS = [
  {
    title: "Human in the steer",
    body: "You decide what the paper argues. The agent proposes, drafts and revises; nothing ships without your say.",
  },
  {
    title: "Keep the thought flowing",
    body: "Speak the idea the moment you have it. No blank page, no context switch, no lost train of thought.",
  },
  {
    title: "Verifiable by default",
    body: "Every citation is resolved against its DOI and every change is shown as it happens, so you can check it all.",
  },
  {
    title: "Collaboration, not delegation",
    body: "Like a colleague at your desk: it asks before it deletes, explains its plan and learns how you write.",
  },
];

const OLD_WAY = [
  "Weeks lost formatting references by hand",
  "Copying numbers from spreadsheets into prose",
  "Staring at a blank Methods section",
];

const QUORIX_WAY = [
  "References fetched and numbered as you cite them",
  "Results drafted straight from your data files",
  "Talk it through and watch the section appear",
];

const STEPS = [
  {
    title: "Hand it your materials",
    body: "Link your project folder or drop in data, notes and PDFs. Quorix reads them before it writes a word.",
    image: "/illustrations/step-materials.svg",
  },
  {
    title: "Talk it through",
    body: "Say what the section should argue. The agent plans, drafts and shows each change live in the editor.",
    image: "/illustrations/step-talk.svg",
  },
  {
    title: "Review & ship",
    body: "Edit anything by hand, check every reference, then export to your journal's template as PDF or Word.",
    image: "/illustrations/step-review.svg",
  },
];

/** The public landing page. */
export function LandingPage() {
  // Read once on entry: signing in elsewhere does not change this page until it is opened again.
  const [signedIn] = useState(() => hasToken());
  useReveal();
  return (
    <div class="landing">
      <div class="landing-banner">
        Private Beta — <a href="/auth">Apply for Early Access</a>
      </div>
      <nav class="landing-nav">
        <a class="landing-brand" href="/">
          <Logo size={32} clickable={false} />
          <span>Quorix</span>
        </a>
        <div class="landing-links">
          <a href="#belief">Belief</a>
          <a href="#features">Features</a>
          <a href="/download">Download</a>
          <a href="#how-it-works">How it works</a>
          <a href="#faq">FAQ</a>
        </div>
        <div class="landing-actions">
          {signedIn ? (
            <>
              <a class="landing-link-strong" href="/dashboard">
                Dashboard
              </a>
              <a class="q-button q-button-primary landing-cta" href="/editor">
                New Paper
              </a>
            </>
          ) : (
            <a class="q-button q-button-primary landing-cta" href="/auth">
              Get Started
            </a>
          )}
        </div>
      </nav>

      <header class="hero">
        <Headline />
        <p class="hero-line">
          Dictate your research at the speed of thought — citations you can trust, judgment that stays yours.
        </p>
        <a class="q-button q-button-primary hero-cta" href="/auth">
          Apply for Access →
        </a>
      </header>

      <section id="belief" class="landing-section">
        <p class="section-caption">Our Belief</p>
        <h2 class="section-heading reveal">Writing in the AI era isn't handing over the pen</h2>
        <div class="belief-grid">
          {BELIEFS.map((belief, index) => (
            <article key={belief.title} class="belief-card reveal" style={{ transitionDelay: `${index * 80}ms` }}>
              <span class="belief-number">0{index + 1}</span>
              <h3>{belief.title}</h3>
              <p>{belief.body}</p>
            </article>
          ))}
        </div>
      </section>

      <section id="features" class="landing-section landing-section-tinted">
        <p class="section-caption">Why Quorix</p>
        <h2 class="section-heading reveal">Writing papers shouldn't be this painful</h2>
        <div class="ways">
          <div class="way way-old reveal">
            <img src="/illustrations/old-way.svg" alt="" width="320" height="200" />
            <h3>The Old Way</h3>
            <ul>
              {OLD_WAY.map((pain) => (
                <li key={pain}>
                  <span class="way-mark way-cross">✕</span>
                  <s>{pain}</s>
                </li>
              ))}
            </ul>
          </div>
          <div class="way way-new reveal">
            <img src="/illustrations/quorix-way.svg" alt="" width="320" height="200" />
            <h3>The Quorix Way</h3>
            <ul>
              {QUORIX_WAY.map((gain) => (
                <li key={gain}>
                  <span class="way-mark way-tick">✓</span>
                  {gain}
                </li>
              ))}
            </ul>
          </div>
        </div>
      </section>

      <section id="how-it-works" class="landing-section">
        <p class="section-caption">How it works</p>
        <h2 class="section-heading reveal">Write with an Agent — not a black box</h2>
        <ol class="steps">
          {STEPS.map((step, index) => (
            <li key={step.title} class="step reveal">
              <img src={step.image} alt="" width="240" height="160" />
              <span class="step-number">{index + 1}</span>
              <h3>{step.title}</h3>
              <p>{step.body}</p>
            </li>
          ))}
        </ol>
      </section>

      <section id="cli" class="landing-section landing-section-tinted">
        <p class="section-caption">Agent-Ready CLI</p>
        <h2 class="section-heading reveal">One command to install. One command to write.</h2>
        <div class="cli-grid">
          <div class="cli-left reveal">
            <InstallBox />
            <dl class="cli-facts">
              <div>
                <dt>Papers</dt>
                <dd>Create, list and open papers from the shell</dd>
              </div>
              <div>
                <dt>Formats</dt>
                <dd>PDF, Word and Markdown export</dd>
              </div>
              <div>
                <dt>Auth</dt>
                <dd>Approve the terminal from your signed-in session</dd>
              </div>
            </dl>
          </div>
          <div class="cli-right reveal">
            <TerminalReplay />
          </div>
        </div>
      </section>

      <section id="demo" class="landing-section">
        <p class="section-caption">See it in action</p>
        <h2 class="section-heading reveal">Like a senior researcher writing alongside you</h2>
        <div class="demo reveal">
          <img class="demo-art" src="/illustrations/demo-desk.svg" alt="" width="360" height="300" />
          <div class="demo-paper" aria-label="A paper being revised">
            <p class="demo-kicker">2. Results</p>
            <p>
              Cells held at 65 °C lost <del>about a fifth</del> <ins>18.4 ± 1.2 %</ins> of their initial efficiency after
              1,000 hours, <ins>less than half the loss of the untreated control [3]</ins>.
            </p>
            <div class="demo-agent">
              <span class="demo-dot" /> Replaced the estimate with the measured value from <code>aging-65C.csv</code> and
              cited the control study.
            </div>
          </div>
        </div>
      </section>

      <section id="faq" class="landing-section landing-section-tinted">
        <p class="section-caption">FAQ</p>
        <h2 class="section-heading reveal">Frequently asked</h2>
        <Faq />
      </section>

      <Footer />
    </div>
  );
}
