// Geometry reads (and the scrolls that follow from them) done once the browser has laid the page
// out for the coming paint. A resize observer reports a newly observed element right after that
// layout, so reading a box there costs nothing, where the same read in an animation frame or in
// an event forces a layout of its own, and a second one when the frame's renders follow it.

type Job = () => void;

let queue: Job[] = [];
let observer: ResizeObserver | null = null;
let flushing = false;

function flush(): void {
  observer?.unobserve(document.documentElement);
  const jobs = queue;
  queue = [];
  flushing = true;
  try {
    for (const job of jobs) {
      try {
        job();
      } catch (err) {
        console.error("[editor] after-layout job threw:", err);
      }
    }
  } finally {
    flushing = false;
  }
}

/**
 * Runs `job` after the next layout of the page, in the same frame, before it is painted. Jobs
 * run in the order they were asked for. A job asked for by another job runs after the next
 * frame's layout: observing again inside the observer's own report would only be delivered then.
 * Without resize observers (outside a browser) the job runs at once. Returns a function that
 * cancels the job if it has not run yet.
 */
export function afterLayout(job: Job): () => void {
  let cancelled = false;
  const run = () => {
    if (!cancelled) job();
  };
  const cancel = () => void (cancelled = true);
  if (typeof ResizeObserver === "undefined") {
    run();
  } else if (flushing) {
    requestAnimationFrame(() => void afterLayout(run));
  } else {
    queue.push(run);
    if (queue.length === 1) {
      observer ??= new ResizeObserver(flush);
      observer.observe(document.documentElement);
    }
  }
  return cancel;
}
