/** Page-wide channels for spoken sentences, run ends, interrupts and streamed reply text. */

export type TurnEndKind = "complete" | "error" | "cancel";

export type SentenceMessage =
  | { kind: "sentence"; turnId: string; idx: number; text: string }
  | { kind: "turnEnd"; runId: string; end: TurnEndKind }
  | { kind: "interrupt" };

export interface DeltaMessage {
  turnId: string;
  text: string;
}

type Listener<T> = (message: T) => void;

/** A set of listeners; one that throws is logged and the rest still run. */
export class Bus<T> {
  private readonly listeners = new Set<Listener<T>>();

  constructor(private readonly failureText: (message: T) => string) {}

  /** Adds a listener and returns the function that removes it. */
  listen(listener: Listener<T>): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  publish(message: T): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(message);
      } catch (err) {
        console.error(this.failureText(message), err);
      }
    }
  }

  get size(): number {
    return this.listeners.size;
  }
}

export const sentenceBus = new Bus<SentenceMessage>((m) =>
  m.kind === "sentence"
    ? "sentenceBus listener threw:"
    : m.kind === "turnEnd"
      ? "sentenceBus turnEnd listener threw:"
      : "sentenceBus interrupt listener threw:",
);

export const deltaBus = new Bus<DeltaMessage>(() => "deltaBus listener threw:");
