import { useEffect, useState } from "preact/hooks";
import { LOOKUP_STEPS, SAMPLE_PERSON } from "./mockData";
import "./mocks.css";

type Step = "input" | "looking" | "confirm" | "profile" | "done";

/** Pause between the scripted lookup lines. */
export const LOOKUP_LINE_MS = 550;

/** The one-input "Know Me" preview: lookup, confirmation, then a profile card to prune. */
export function KnowMeMinimal() {
  const [step, setStep] = useState<Step>("input");
  const [query, setQuery] = useState("");
  const [dragOver, setDragOver] = useState(false);
  const [logLines, setLogLines] = useState(0);
  const [removed, setRemoved] = useState<Set<string>>(() => new Set());

  useEffect(() => {
    if (step !== "looking") return;
    setLogLines(0);
    const timers = LOOKUP_STEPS.map((_, i) => setTimeout(() => setLogLines(i + 1), (i + 1) * LOOKUP_LINE_MS));
    timers.push(setTimeout(() => setStep("confirm"), (LOOKUP_STEPS.length + 1) * LOOKUP_LINE_MS));
    return () => timers.forEach(clearTimeout);
  }, [step]);

  const toggleTopic = (topic: string) =>
    setRemoved((current) => {
      const next = new Set(current);
      if (next.has(topic)) next.delete(topic);
      else next.add(topic);
      return next;
    });

  return (
    <main class="mk-page">
      <div class="mk-wrap">
        <a class="mk-back" href="/onboarding/know-me-mocks">
          ← all mocks
        </a>
        <div class="mk-center">
          {step === "input" ? (
            <>
              <h1 class="mk-title">Know Me</h1>
              <p class="mk-lead" style={{ margin: "0 auto" }}>
                One input. I'll figure out the rest.
              </p>
              <form
                class="mk-input-row"
                onSubmit={(e) => {
                  e.preventDefault();
                  setStep("looking");
                }}
              >
                <input
                  placeholder="ORCID, Google Scholar link, or email"
                  value={query}
                  onInput={(e) => setQuery(e.currentTarget.value)}
                />
                <button type="submit" class="q-button q-button-primary">
                  Find me →
                </button>
              </form>
              <p class="mk-or">or</p>
              <div
                class={`mk-drop${dragOver ? " mk-drop-over" : ""}`}
                onDragOver={(e) => {
                  e.preventDefault();
                  setDragOver(true);
                }}
                onDragLeave={() => setDragOver(false)}
                onDrop={(e) => {
                  e.preventDefault();
                  setDragOver(false);
                  setStep("looking");
                }}
              >
                Drop your papers or data files here
              </div>
            </>
          ) : null}

          {step === "looking" ? (
            <>
              <h1 class="mk-title">Looking you up…</h1>
              <div class="mk-log" role="log">
                {LOOKUP_STEPS.slice(0, logLines).map((line, i) => (
                  <div key={line}>
                    <span class="mk-ok">{i === LOOKUP_STEPS.length - 1 ? "✓" : "›"}</span> {line}
                  </div>
                ))}
              </div>
            </>
          ) : null}

          {step === "confirm" ? (
            <div class="mk-panel">
              <h1 class="mk-title" style={{ marginTop: 0 }}>
                Is this you?
              </h1>
              <div class="mk-person">
                <div class="mk-avatar">L</div>
                <div>
                  <h2>{SAMPLE_PERSON.name}</h2>
                  <p>{SAMPLE_PERSON.institution}</p>
                  <p>ORCID {SAMPLE_PERSON.orcid}</p>
                </div>
              </div>
              <div class="mk-actions">
                <button type="button" class="q-button q-button-primary" onClick={() => setStep("profile")}>
                  Yes, this is me →
                </button>
                <button type="button" class="q-button q-button-ghost" onClick={() => setStep("input")}>
                  ← Not me, try again
                </button>
              </div>
            </div>
          ) : null}

          {step === "profile" || step === "done" ? (
            <div class="mk-panel">
              <div class="mk-person">
                <div class="mk-avatar">L</div>
                <div>
                  <h2>{SAMPLE_PERSON.name}</h2>
                  <p>{SAMPLE_PERSON.institution}</p>
                </div>
              </div>
              <div class="mk-stats">
                <div>
                  <strong>{SAMPLE_PERSON.papers}</strong>papers
                </div>
                <div>
                  <strong>{SAMPLE_PERSON.hIndex}</strong>h-index
                </div>
                <div>
                  <strong>{SAMPLE_PERSON.topics.length - removed.size}</strong>topics
                </div>
              </div>
              <p class="mk-section-title">Research topics</p>
              <div class="mk-topics">
                {SAMPLE_PERSON.topics.map((topic) => (
                  <button
                    key={topic}
                    type="button"
                    class={`mk-topic${removed.has(topic) ? " mk-topic-off" : ""}`}
                    onClick={() => toggleTopic(topic)}
                    disabled={step === "done"}
                  >
                    {topic}
                  </button>
                ))}
              </div>
              <p class="mk-hint">
                Click topics to remove · confirm when ready
                {removed.size > 0 ? (
                  <>
                    {" · "}
                    <button type="button" class="q-link-button" onClick={() => setRemoved(new Set())}>
                      restore all
                    </button>
                  </>
                ) : null}
              </p>
              <p class="mk-section-title">Recent papers</p>
              <ul class="mk-list">
                {SAMPLE_PERSON.recentPapers.map((paper) => (
                  <li key={paper.title}>
                    {paper.title} — <em>{paper.venue}</em>, {paper.year}
                  </li>
                ))}
              </ul>
              <div class="mk-actions">
                {step === "done" ? (
                  <span style={{ color: "var(--success)" }}>✓ Profile saved (mock)</span>
                ) : (
                  <button type="button" class="q-button q-button-primary" onClick={() => setStep("done")}>
                    Confirm profile
                  </button>
                )}
              </div>
            </div>
          ) : null}
        </div>
      </div>
    </main>
  );
}
