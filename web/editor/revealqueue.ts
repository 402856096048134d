// The screen's one queue of typing reveals, ticked on display frames.
import { planReveal, revealGapMs, type RevealPlan } from "./reveal";

interface Entry extends RevealPlan {
  target: string;
  start: number;
  end: number;
}

/** Clock and frame scheduling, injected so the queue runs the same in tests and on screen. */
export interface RevealClock {
  now: () => number;
  requestFrame: (cb: () => void) => unknown;
}

const browserClock: RevealClock = {
  now: () => performance.now(),
  requestFrame: (cb) => requestAnimationFrame(cb),
};

/** Reveals queued per chunk, the chain end and the text each revealing chunk shows now. */
export class RevealQueue {
  private entries = new Map<string, Entry>();
  private shownText = new Map<string, string>();
  private listeners = new Set<() => void>();
  private ticking = false;
  private stepListeners = new Set<() => void>();
  /** End time of the last queued reveal; 0 when the chain is reset. */
  chainEnd = 0;

  constructor(private clock: RevealClock = browserClock) {}

  /** Queues a reveal of a chunk from its starting text to its target; false when none plays. */
  enqueue(chunkId: string, from: string, to: string): boolean {
    const plan = planReveal(from, to, this.entries.size + 1);
    if (!plan) return false;
    const now = this.clock.now();
    const start = Math.max(this.chainEnd + revealGapMs, now);
    const end = start + plan.duration;
    this.chainEnd = end;
    this.entries.delete(chunkId);
    this.entries.set(chunkId, { ...plan, target: to, start, end });
    this.shownText.set(chunkId, plan.textAt(0));
    this.emit();
    this.schedule();
    return true;
  }

  /** Advances every reveal to the clock's time; finished ones leave the queue. */
  tick(): void {
    const now = this.clock.now();
    for (const [id, e] of this.entries) {
      if (now < e.start) {
        this.shownText.set(id, e.textAt(0));
        continue;
      }
      const progress = e.duration > 0 ? (now - e.start) / e.duration : 1;
      if (progress >= 1) {
        this.entries.delete(id);
        this.shownText.delete(id);
      } else {
        this.shownText.set(id, e.textAt(progress));
      }
    }
    this.emit();
    for (const l of this.stepListeners) l();
  }

  /** Ends one chunk's reveal at once; the chunk shows its own text again. */
  finish(chunkId: string): void {
    if (!this.entries.delete(chunkId)) return;
    this.shownText.delete(chunkId);
    this.emit();
  }

  /** Ends every reveal at once and resets the chain, as when a run stops. */
  finishAll(): void {
    const had = this.entries.size > 0;
    this.entries.clear();
    this.shownText.clear();
    this.chainEnd = 0;
    if (had) this.emit();
  }

  /** The text a chunk shows now, or undefined when it is not being revealed. */
  shown(chunkId: string): string | undefined {
    return this.shownText.get(chunkId);
  }

  /** True while a reveal is queued or playing for the chunk. */
  isRevealing(chunkId: string): boolean {
    return this.entries.has(chunkId);
  }

  /** The chunk of the earliest queued reveal still in the queue. */
  firstRevealing(): string | undefined {
    return this.entries.keys().next().value;
  }

  /** Number of reveals in the queue. */
  get size(): number {
    return this.entries.size;
  }

  /** Subscribes to changes of the shown texts; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Subscribes to every frame step (used to keep the revealing chunk in view). */
  onStep(listener: () => void): () => void {
    this.stepListeners.add(listener);
    return () => this.stepListeners.delete(listener);
  }

  private emit() {
    for (const l of this.listeners) l();
  }

  private schedule() {
    if (this.ticking) return;
    this.ticking = true;
    const frame = () => {
      this.tick();
      if (this.entries.size > 0) this.clock.requestFrame(frame);
      else this.ticking = false;
    };
    this.clock.requestFrame(frame);
  }
}
