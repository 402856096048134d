import { KNOW_ME_APPROACHES } from "./mockData";
import "./mocks.css";

/** The index of the three "Know Me" onboarding previews. */
export function KnowMeIndex() {
  return (
    <main class="mk-page">
      <div class="mk-wrap">
        <span class="mk-badge">Mock · not wired</span>
        <h1 class="mk-title">“Know Me” — 3 approaches</h1>
        <p class="mk-lead">
          Pick a direction. Each mock is interactive but uses fake data — the goal is to feel the flow before building it for real.
        </p>
        <div class="mk-cards">
          {KNOW_ME_APPROACHES.map((approach) => (
            <a key={approach.slug} class="mk-card" href={`/onboarding/know-me-mocks/${approach.slug}`}>
              <span class="mk-pill">{approach.badge}</span>
              <h2>{approach.title}</h2>
              <p>{approach.pitch}</p>
            </a>
          ))}
        </div>
      </div>
    </main>
  );
}
