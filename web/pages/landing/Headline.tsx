import { useEffect, useState } from "preact/hooks";
import { headlineAt, headlineMoments, sayText } from "./headline";

/** "Think it. Say it. It's written." appearing in three beats. */
export function Headline() {
  const [state, setState] = useState(() => headlineAt(0));
  useEffect(() => {
    const timers = headlineMoments().map((at) => setTimeout(() => setState(headlineAt(at)), at));
    return () => timers.forEach(clearTimeout);
  }, []);
  const say = sayText(state.sayTyped);
  return (
    <h1 class="hero-headline" aria-label="Think it. Say it. It's written.">
      <span class={`hl-think${state.thinkShown ? " hl-in" : ""}`} aria-hidden="true">
        Think it.
      </span>{" "}
      <span class="hl-say" aria-hidden="true">
        {say.typed}
        {state.typing ? <span class="hl-caret" /> : null}
        {say.rest}
      </span>{" "}
      <span class={`hl-written${state.writtenShown ? " hl-pop" : ""}`} aria-hidden="true">
        It's written.
      </span>
    </h1>
  );
}
