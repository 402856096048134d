// A later task of the page's event loop: after the microtasks of this one and any frame that is
// due, without the clamping that nested zero-delay timers get.

const channel = typeof MessageChannel === "undefined" ? null : new MessageChannel();
const waiting: (() => void)[] = [];

if (channel) {
  channel.port1.onmessage = () => {
    const job = waiting.shift();
    job?.();
  };
}

/** Calls `job` in a task of its own, later; jobs run in the order they were posted. */
export function onNextTask(job: () => void): void {
  if (!channel) {
    setTimeout(job, 0);
    return;
  }
  waiting.push(job);
  channel.port2.postMessage(null);
}

/** Resolves in a later task (see `onNextTask`). */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => onNextTask(resolve));
}
