/** A scripted stand-in for the service's agent endpoints, for controller tests. */

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  signal?: AbortSignal;
}

/** A response body the test writes to line by line and closes when it likes. */
export class OpenStream {
  private controller!: ReadableStreamDefaultController<Uint8Array>;
  private readonly encoder = new TextEncoder();
  readonly body: ReadableStream<Uint8Array>;
  closed = false;

  constructor() {
    this.body = new ReadableStream({ start: (c) => void (this.controller = c) });
  }

  send(...events: object[]): void {
    for (const e of events) this.controller.enqueue(this.encoder.encode(`data: ${JSON.stringify(e)}\n`));
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.controller.close();
  }

  /** Ends the body with an error, as an aborted request does. */
  fail(err: unknown): void {
    if (this.closed) return;
    this.closed = true;
    this.controller.error(err);
  }
}

type Answer = Response | Error | OpenStream | ((req: RecordedRequest) => Response | Error | OpenStream);

/** A fetch that answers from per-path queues and records every request. */
export function scriptedFetch() {
  const requests: RecordedRequest[] = [];
  const queues = new Map<string, Answer[]>();
  const fetchFn = (async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const path = url.replace(/^https?:\/\/[^/]+\/api/, "");
    const req: RecordedRequest = {
      url: path,
      method: init.method ?? "GET",
      headers: { ...(init.headers as Record<string, string>) },
      body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
      signal: init.signal ?? undefined,
    };
    requests.push(req);
    const key = [...queues.keys()].find((k) => path.startsWith(k) && (queues.get(k)?.length ?? 0) > 0);
    let answer: Answer | undefined = key ? queues.get(key)!.shift() : undefined;
    if (typeof answer === "function") answer = answer(req);
    if (answer === undefined) return new Response("{}", { status: 200 });
    if (answer instanceof Error) throw answer;
    if (answer instanceof OpenStream) {
      const stream = answer;
      init.signal?.addEventListener("abort", () => stream.fail(new DOMException("aborted", "AbortError")));
      if (init.signal?.aborted) throw new DOMException("aborted", "AbortError");
      return new Response(stream.body, { status: 200 });
    }
    return answer;
  }) as typeof fetch;
  return {
    fetch: fetchFn,
    requests,
    /** Queues an answer for the next request whose path starts with `prefix`. */
    answer(prefix: string, answer: Answer) {
      if (!queues.has(prefix)) queues.set(prefix, []);
      queues.get(prefix)!.push(answer);
    },
  };
}

/** Lets pending promise callbacks and stream reads run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
